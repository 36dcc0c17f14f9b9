import { describe, expect, it } from 'vitest'
import { useHarness } from './support/harness'
import { fakeSuperadmin, fakeUploads, type FakeStore } from './support/fakeSuperadmin'

const h = useHarness()

function store(id: number, name: string, active = true): FakeStore {
  return {
    id,
    name,
    slug: name.toLowerCase().replace(/ /g, '-'),
    address: '',
    phone: '',
    is_active: active,
    user_count: 3,
    created_at: '2025-01-31T10:00:00+07:00',
  }
}

async function openConsole() {
  await h.signedInAs('superadmin', 'root')
  await h.tab.page.goto(h.origin + '/superadmin')
}

describe('the stores tab', () => {
  it('lists the stores with their counts and dates, and offers the first store when there is none', async () => {
    fakeSuperadmin(h.cloud, [store(1, 'Warung Sari'), store(2, 'Kopi Ku', false)])
    await openConsole()
    const { page } = h.tab
    const cards = page.locator('.card')
    await cards.first().waitFor()
    expect(await page.locator('.count').innerText()).toBe('2 Toko Terdaftar')
    expect(await cards.nth(0).innerText()).toContain('@warung-sari')
    expect(await cards.nth(0).innerText()).toContain('3 akun')
    expect(await cards.nth(0).innerText()).toContain('31 Jan 2025')
    expect(await cards.nth(1).getAttribute('class')).toContain('inactive')
    expect(await cards.nth(1).getByRole('button', { name: 'Aktifkan' }).count()).toBe(1)
  })

  it('shows the empty state without stores', async () => {
    fakeSuperadmin(h.cloud)
    await openConsole()
    await h.tab.page.getByText('Belum ada toko terdaftar.').waitFor()
    expect(await h.tab.page.getByRole('button', { name: '+ Tambah Toko Pertama' }).count()).toBe(1)
  })

  it('registers a store without a store ID key and refuses a missing or short password', async () => {
    const state = fakeSuperadmin(h.cloud)
    await openConsole()
    const { page } = h.tab
    await page.getByRole('button', { name: '+ Toko Baru' }).click()
    expect(await page.inputValue('input[name=admin_username]')).toBe('admin')
    await page.fill('input[name=name]', 'Warung Makan Sari')
    await page.getByRole('button', { name: 'Daftarkan Toko' }).click()
    await page.getByText('Password admin wajib diisi').waitFor()
    await page.fill('input[name=admin_password]', '12345')
    await page.getByRole('button', { name: 'Daftarkan Toko' }).click()
    await page.getByText('Password admin minimal 6 karakter').waitFor()
    expect(h.cloud.calls.filter((c) => c.method === 'POST' && c.path === '/superadmin/tenants')).toHaveLength(0)

    await page.fill('input[name=admin_password]', 'rahasia1')
    await page.getByRole('button', { name: 'Daftarkan Toko' }).dblclick()
    await page.getByText('Toko baru berhasil didaftarkan!').waitFor()
    const posts = h.cloud.calls.filter((c) => c.method === 'POST' && c.path === '/superadmin/tenants')
    expect(posts).toHaveLength(1)
    expect(posts[0]!.body).toEqual({ name: 'Warung Makan Sari', admin_username: 'admin', admin_password: 'rahasia1' })
    expect(state.stores).toHaveLength(1)
    await page.locator('.card').first().waitFor()
  })

  it('switches an active store off after asking, and greys its card', async () => {
    fakeSuperadmin(h.cloud, [store(1, 'Warung Sari')])
    await openConsole()
    const { page } = h.tab
    await page.getByRole('button', { name: 'Nonaktifkan' }).click()
    await page.getByText('Toko berhasil dinonaktifkan.').waitFor()
    expect(h.tab.alerts).toEqual(['Yakin ingin nonaktifkan toko "Warung Sari"?'])
    expect(await page.locator('.card').first().getAttribute('class')).toContain('inactive')
  })

  it('edits a store with its address and phone', async () => {
    fakeSuperadmin(h.cloud, [store(1, 'Warung Sari')])
    await openConsole()
    const { page } = h.tab
    await page.getByRole('button', { name: 'Edit' }).click()
    await page.fill('input[name=address]', 'Jl. Melati 2')
    await page.getByRole('button', { name: 'Simpan Perubahan' }).click()
    await page.getByText('Data toko berhasil diperbarui!').waitFor()
    const put = h.cloud.calls.find((c) => c.method === 'PUT')
    expect(put?.body).toEqual({ name: 'Warung Sari', address: 'Jl. Melati 2', phone: '' })
  })
})

describe('the content panel', () => {
  it('shows a structured content value as JSON text, sends it back as text, and inserts no HTML', async () => {
    const state = fakeSuperadmin(h.cloud)
    state.content.pages!.push({
      id: 5,
      title: '<b>Beranda</b>',
      slug: 'home',
      meta_title: '',
      meta_description: '',
      is_active: true,
      sections: [{ name: 'hero', order: 1, is_active: true, contents: [{ type: 'json', key: 'items', value: { a: [1, 2] } }] }],
    })
    await openConsole()
    const { page } = h.tab
    await page.getByRole('button', { name: 'CMS & Marketing' }).click()
    const card = page.locator('.card').first()
    await card.waitFor()
    expect(await card.locator('strong').innerText()).toBe('<b>Beranda</b>')
    expect(await card.locator('b').count()).toBe(0)
    await card.getByRole('button', { name: 'Edit' }).click()
    expect(await page.inputValue('textarea.mono')).toBe('{"a":[1,2]}')
    await page.getByRole('button', { name: 'Simpan Page' }).click()
    await page.getByText('Landing page berhasil disimpan.').waitFor()
    const put = h.cloud.calls.find((c) => c.method === 'PUT' && c.path === '/superadmin/cms/pages/5')
    expect((put?.body as { sections: { contents: { value: unknown }[] }[] }).sections[0]!.contents[0]!.value).toBe('{"a":[1,2]}')
  })

  it('keeps the minute of a loaded post, sends an empty Published At as null, and makes one post from a double click', async () => {
    const state = fakeSuperadmin(h.cloud)
    state.content.posts!.push({ id: 7, title: 'Lama', slug: 'lama', status: 'published', published_at: '2025-01-31T09:30:00', affiliates: [] })
    await openConsole()
    const { page } = h.tab
    await page.getByRole('button', { name: 'CMS & Marketing' }).click()
    await page.getByRole('button', { name: 'Blog Manager' }).click()
    await page.getByRole('row', { name: /Lama/ }).getByRole('button', { name: 'Edit' }).click()
    const publishedAt = page.getByRole('textbox', { name: 'Published At' }).or(page.locator('input[type=datetime-local]'))
    expect(await publishedAt.inputValue()).toBe('2025-01-31T09:30')
    await page.getByRole('button', { name: 'Simpan Post' }).click()
    await page.getByText('Post berhasil disimpan.').waitFor()
    expect(h.cloud.calls.find((c) => c.method === 'PUT')?.body).toMatchObject({ published_at: '2025-01-31 09:30' })

    await page.getByRole('button', { name: '+ Post' }).click()
    await page.getByRole('textbox', { name: 'Title', exact: true }).fill('Memilih Printer')
    await page.getByRole('textbox', { name: 'Slug', exact: true }).fill('memilih-printer')
    await page.getByRole('button', { name: 'Simpan Post' }).dblclick()
    await page.getByText('Post berhasil disimpan.').waitFor()
    const created = h.cloud.calls.filter((c) => c.method === 'POST' && c.path === '/superadmin/cms/posts')
    expect(created).toHaveLength(1)
    expect(created[0]!.body).toMatchObject({ title: 'Memilih Printer', published_at: null, affiliate_ids: [] })
  })

  it('uploads a download as a multipart form, and an edit without a file sends the text parts only', async () => {
    const state = fakeSuperadmin(h.cloud)
    await fakeUploads(h.tab.context, state)
    await openConsole()
    const { page } = h.tab
    await page.getByRole('button', { name: 'CMS & Marketing' }).click()
    await page.getByRole('button', { name: 'Download Manager' }).click()
    await page.getByRole('button', { name: '+ File' }).click()
    await page.getByRole('button', { name: 'Upload & Simpan' }).click()
    await page.getByText('Nama dan Slug wajib diisi').waitFor()
    await page.getByRole('textbox', { name: 'Name', exact: true }).fill('Dagamora Desktop')
    await page.getByRole('textbox', { name: 'Slug', exact: true }).fill('dagamora-win-x64')
    await page.getByRole('button', { name: 'Upload & Simpan' }).click()
    await page.getByText('Anda harus memilih file untuk diunggah').waitFor()
    expect(state.uploads).toHaveLength(0)

    await page.setInputFiles('input[type=file]', { name: 'setup.exe', mimeType: 'application/octet-stream', buffer: Buffer.alloc(300_000, 7) })
    await page.getByRole('button', { name: 'Upload & Simpan' }).click()
    await page.getByText('Download berhasil disimpan.').waitFor()
    expect(state.uploads[0]).toMatchObject({
      path: '/superadmin/cms/downloads',
      fields: { name: 'Dagamora Desktop', slug: 'dagamora-win-x64', platform: 'Windows', version: '', description: '', is_active: '1' },
      fileName: 'setup.exe',
      fileBytes: 300_000,
    })
    const card = page.locator('.card').first()
    expect(await card.innerText()).toContain('Windows - v1.0.0')

    await card.getByRole('button', { name: 'Edit' }).click()
    await page.getByText('(Kosongkan jika tidak ganti)').waitFor()
    await page.getByRole('button', { name: 'Simpan', exact: true }).click()
    await page.getByText('Download berhasil disimpan.').waitFor()
    expect(state.uploads[1]).toMatchObject({ path: '/superadmin/cms/downloads/900', fileName: null })
  })
})
