import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { openTab } from './support/browser'
import { useHarness } from './support/harness'
import { fakeSuperadmin, fakeUploads, type FakeStore } from './support/fakeSuperadmin'
import { startLiveCloud, type LiveCloud } from './support/liveCloud'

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

describe('against the real cloud service', () => {
  let live: LiveCloud
  beforeAll(async () => {
    live = await startLiveCloud(h.origin)
  })
  afterAll(() => live?.stop())

  async function signIn(page: Page, storeId: string | null, username: string, password: string) {
    await page.goto(h.origin + '/')
    if (storeId === null) {
      for (let i = 0; i < 5; i++) await page.getByTestId('brand').click()
      await page.getByRole('button', { name: 'Login sebagai Super Admin' }).click()
    } else {
      await page.fill('input[name=store_id]', storeId)
    }
    await page.fill('input[name=username]', username)
    await page.fill('input[name=password]', password)
    await page.getByRole('button', { name: 'Sign In' }).click()
  }

  it('registers a store, switches it off (its session ends) and on, and keeps an uploaded download byte for byte', async () => {
    await live.attach(h.tab.context)
    const { page } = h.tab
    await signIn(page, null, 'superadmin', live.superadminPassword)
    await page.waitForURL(h.origin + '/superadmin')

    await page.getByRole('button', { name: '+ Toko Baru' }).click()
    await page.fill('input[name=name]', 'Toko Live Satu')
    await page.fill('input[name=admin_password]', 'rahasia1')
    await page.getByRole('button', { name: 'Daftarkan Toko' }).click()
    await page.getByText('@toko-live-satu').waitFor()

    // The store's administrator, in a browser of their own.
    const other = await openTab(h.tab.context.browser()!)
    try {
      await live.attach(other.context)
      await signIn(other.page, 'toko-live-satu', 'admin', 'rahasia1')
      await other.page.waitForURL(/\/(dashboard|setup-wizard)$/)

      await page.getByRole('button', { name: 'Nonaktifkan' }).click()
      await page.getByText('Toko berhasil dinonaktifkan.').waitFor()
      await other.page.reload()
      await other.page.waitForURL(h.origin + '/')
      await signIn(other.page, 'toko-live-satu', 'admin', 'rahasia1')
      await other.page.getByText('Toko ini sedang dinonaktifkan. Hubungi admin platform.').waitFor()

      await page.getByRole('button', { name: 'Aktifkan' }).click()
      await page.getByText('Toko berhasil diaktifkan.').waitFor()
      await signIn(other.page, 'toko-live-satu', 'admin', 'rahasia1')
      await other.page.waitForURL(/\/(dashboard|setup-wizard)$/)
    } finally {
      await other.context.close()
    }

    // A download of a few megabytes, with its progress shown while it goes up.
    const bytes = Buffer.alloc(4 * 1024 * 1024)
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 131 + (i >> 12)) & 0xff
    await page.getByRole('button', { name: 'CMS & Marketing' }).click()
    await page.getByRole('button', { name: 'Download Manager' }).click()
    await page.getByRole('button', { name: '+ File' }).click()
    await page.getByRole('textbox', { name: 'Name', exact: true }).fill('Dagamora Desktop')
    await page.getByRole('textbox', { name: 'Slug', exact: true }).fill('dagamora-win-x64')
    await page.setInputFiles('input[type=file]', { name: 'setup.exe', mimeType: 'application/octet-stream', buffer: bytes })
    await page.evaluate(() => {
      const seen: string[] = ((window as unknown as { progressSeen: string[] }).progressSeen = [])
      new MutationObserver(() => {
        const text = document.querySelector('.progress span')?.textContent
        if (text) seen.push(text)
      }).observe(document.body, { subtree: true, childList: true, characterData: true })
    })
    await page.getByRole('button', { name: 'Upload & Simpan' }).click()
    await page.getByText('Download berhasil disimpan.').waitFor()
    const progress = await page.evaluate(() => (window as unknown as { progressSeen: string[] }).progressSeen)
    expect(progress.length).toBeGreaterThan(0)
    expect(progress.every((text) => /^Mengunggah\.\.\. \d+%$/.test(text))).toBe(true)

    const url = (await page.locator('.card .url').first().innerText()).trim()
    expect(url).toMatch(/^\/storage\/downloads\/dagamora-win-x64-[A-Za-z0-9]+\.exe$/)
    const fetched = await h.tab.context.request.get(live.origin + url)
    expect(fetched.headers()['content-disposition']).toMatch(/^attachment/)
    expect(Buffer.compare(await fetched.body(), bytes)).toBe(0)
  })
})
