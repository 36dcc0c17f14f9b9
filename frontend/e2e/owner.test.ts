import { beforeEach, describe, expect, it } from 'vitest'
import { useHarness } from './support/harness'
import { FakeOwner } from './support/fakeOwner'

const h = useHarness()
let owner: FakeOwner

beforeEach(async () => {
  owner = new FakeOwner(h.cloud)
  await owner.attach(h.tab.context)
})

async function open(path: string) {
  await h.signedInAs('toko-utama', 'admin1')
  await h.tab.page.goto(h.origin + path)
}

const cardValue = (card: string) => h.tab.page.locator(`[data-card=${card}] .value`).textContent()

describe('dashboard', () => {
  it('shows the four figures, loaded one call after the other, with their links', async () => {
    owner.stats = [200, { sales: '150000.00', monthly_sales: 2500000 }]
    owner.vault = [200, { balance: 1250000 }]
    owner.add({ barcode: '1', name: 'Teh', cost_price: 1, selling_price: 2, shelf_stock: 1, warehouse_stock: 0 })
    owner.add({ barcode: '2', name: 'Kopi', cost_price: 1, selling_price: 2, shelf_stock: 1, warehouse_stock: 0 })
    await open('/dashboard')
    const { page } = h.tab

    await expect.poll(() => cardValue('today')).toBe('Rp 150.000')
    expect(await cardValue('month')).toBe('Rp 2.500.000')
    expect(await cardValue('vault')).toBe('Rp 1.250.000')
    expect(await cardValue('products')).toBe('2')
    const order = h.cloud.calls.map((c) => c.path).filter((p) => ['/orders/stats', '/vault', '/products'].includes(p))
    expect(order).toEqual(['/orders/stats', '/vault', '/products'])
    for (const [text, href] of [
      ['Lihat Laporan', '/reports'],
      ['Kelola Kas', '/reports'],
      ['Kelola Produk', '/products'],
      ['Detail Penjualan', '/reports'],
    ]) {
      expect(await page.getByRole('link', { name: text }).getAttribute('href')).toBe(href)
    }
    expect(await page.getByText('Selamat datang di panel kendali Belvanta.').isVisible()).toBe(true)
    expect(await page.locator('.guide').textContent()).toContain(
      'Gunakan menu Products untuk menambah atau mengupdate stok barang.',
    )
  })

  it('sends a store that is not set up to the wizard without showing the cards', async () => {
    owner.stats = [404, { message: 'Toko belum diatur', needs_setup: true }]
    await open('/dashboard')
    await h.tab.page.waitForURL(h.origin + '/setup-wizard')
    expect(h.cloud.callsTo('/vault')).toHaveLength(0)
  })

  it("shows one red line with the service's message instead of figures when a call fails", async () => {
    owner.vault = [500, { message: 'Brankas tidak bisa dibaca' }]
    await open('/dashboard')
    const { page } = h.tab
    await expect.poll(() => page.locator('.load-error').textContent()).toBe('Brankas tidak bisa dibaca')
    expect(await page.locator('[data-card]').count()).toBe(0)
    expect(h.cloud.callsTo('/products')).toHaveLength(0)
  })
})

describe('store setup wizard', () => {
  it('starts with the store name, needs all three identity fields, and sends the rate as a number', async () => {
    await open('/setup-wizard')
    const { page } = h.tab
    const next = page.getByRole('button', { name: 'Lanjut' })
    expect(await page.inputValue('input[name=store_name]')).toBe('Toko Utama')
    await page.fill('textarea[name=store_address]', 'Jl. Melati 2')
    expect(await next.isDisabled()).toBe(true) // phone empty
    await page.fill('input[name=store_phone]', '   ')
    expect(await next.isDisabled()).toBe(true) // blanks do not count
    await page.fill('input[name=store_phone]', '0812')
    await next.click()

    await page.getByText('Pajak dan pengaturan akhir.').waitFor()
    const finish = page.getByRole('button', { name: 'Selesaikan Pengaturan' })
    await page.fill('input[name=tax_rate]', '101')
    expect(await finish.isDisabled()).toBe(true)
    await page.getByRole('button', { name: 'Kembali' }).click()
    expect(await page.inputValue('input[name=store_phone]')).toBe('0812')
    await next.click()
    await page.fill('input[name=tax_rate]', '11.5')
    await finish.dblclick()

    await page.waitForURL(h.origin + '/dashboard')
    expect(h.cloud.callsTo('/settings/setup').map((c) => c.body)).toEqual([
      { store_name: 'Toko Utama', store_address: 'Jl. Melati 2', store_phone: '0812', tax_rate: 11.5 },
    ])
    // The stored tenant record now carries the new address for browser receipts.
    expect(JSON.parse((await h.storage()).tenant!)).toMatchObject({ name: 'Toko Utama', address: 'Jl. Melati 2' })
  })

  it('sends an emptied rate as 0, and keeps the fields after a refusal', async () => {
    owner.setupAnswer = [500, { message: 'Gagal' }]
    await open('/setup-wizard')
    const { page, alerts } = h.tab
    await page.fill('input[name=store_name]', 'Kedai Baru')
    await page.fill('textarea[name=store_address]', 'Jl. A')
    await page.fill('input[name=store_phone]', '0813')
    await page.getByRole('button', { name: 'Lanjut' }).click()
    await page.fill('input[name=tax_rate]', '')
    await page.getByRole('button', { name: 'Selesaikan Pengaturan' }).click()

    await expect.poll(() => alerts).toEqual(['Gagal menyimpan pengaturan. Silakan coba lagi.'])
    expect(h.cloud.callsTo('/settings/setup')[0]?.body).toMatchObject({ tax_rate: 0 })
    expect(await page.getByRole('button', { name: 'Selesaikan Pengaturan' }).isEnabled()).toBe(true)
    await page.getByRole('button', { name: 'Kembali' }).click()
    expect(await page.inputValue('input[name=store_name]')).toBe('Kedai Baru')
  })
})

describe('product screen', () => {
  function seed() {
    const low = owner.add({ barcode: '8991', name: 'Teh', cost_price: 3000, selling_price: 5000, shelf_stock: 5, warehouse_stock: 10 })
    const ok = owner.add({ barcode: '8992', name: 'Kopi', cost_price: 1000, selling_price: 2500, shelf_stock: 6, warehouse_stock: 0 })
    return { low, ok }
  }
  const row = (id: number) => h.tab.page.locator(`tr[data-product="${id}"]`)
  const stock = async (id: number) => [
    Number(await row(id).locator('[data-stock=shelf]').textContent()),
    Number(await row(id).locator('[data-stock=warehouse]').textContent()),
  ]

  it('lists the rows with rupiah amounts and a red shelf badge at 5 or less', async () => {
    const { low, ok } = seed()
    await open('/products')
    await row(low.id).waitFor()
    expect(await row(low.id).locator('td').allTextContents()).toEqual(
      expect.arrayContaining(['8991', 'Teh', 'Rp 3.000', 'Rp 5.000']),
    )
    expect(await row(low.id).locator('[data-stock=shelf]').getAttribute('class')).toContain('low')
    expect(await row(ok.id).locator('[data-stock=shelf]').getAttribute('class')).toContain('ok')
  })

  it("shows one red line with the service's message, not an empty table, when the list fails", async () => {
    owner.listFailure = [500, { message: 'Database sibuk' }]
    await open('/products')
    const { page, consoleLines } = h.tab
    await expect.poll(() => page.locator('.load-error').textContent()).toBe('Database sibuk')
    expect(await page.locator('table').count()).toBe(0)
    expect(consoleLines.some((l) => l.startsWith('Load products error'))).toBe(true)
  })

  it('creates a product once however often the button is pressed, with id null and typed numbers', async () => {
    await open('/products')
    const { page } = h.tab
    await page.getByRole('button', { name: '+ Tambah Produk' }).click()
    await page.getByText('Tambah Produk Baru').waitFor()
    await page.fill('input[name=name]', 'Indomie Goreng')
    await page.fill('input[name=barcode]', '8990001')
    await page.fill('input[name=cost_price]', '2500')
    await page.fill('input[name=selling_price]', '3500')
    await page.fill('input[name=shelf_stock]', '12')
    await page.fill('input[name=warehouse_stock]', '')
    await page.getByRole('button', { name: 'Simpan Produk' }).dblclick()

    await page.getByRole('dialog').waitFor({ state: 'detached' })
    const posts = h.cloud.calls.filter((c) => c.method === 'POST' && c.path === '/products')
    expect(posts.map((c) => c.body)).toEqual([
      {
        id: null,
        name: 'Indomie Goreng',
        barcode: '8990001',
        cost_price: 2500,
        selling_price: 3500,
        shelf_stock: 12,
        warehouse_stock: '',
      },
    ])
    await expect.poll(() => page.locator('tr[data-product]').count()).toBe(1)
  })

  it("keeps the form open with the service's reason when a save is refused", async () => {
    seed()
    await open('/products')
    const { page, alerts } = h.tab
    await page.getByRole('button', { name: '+ Tambah Produk' }).click()
    await page.fill('input[name=name]', 'Teh Lain')
    await page.fill('input[name=barcode]', '8991')
    await page.getByRole('button', { name: 'Simpan Produk' }).click()
    await expect.poll(() => alerts).toEqual(['Error saving: Barcode sudah dipakai produk lain'])
    expect(await page.inputValue('input[name=name]')).toBe('Teh Lain')
  })

  it('edits with the version read; a record changed since is refused and the list reloaded', async () => {
    const { low } = seed()
    await open('/products')
    const { page, alerts } = h.tab
    await row(low.id).getByRole('button', { name: 'Edit' }).click()
    await page.getByText('Edit Produk').waitFor()
    await page.fill('input[name=name]', 'Teh Manis')
    const loadedVersion = low.updated_at
    owner.sell(low.id, 2) // a till sells while the form is open
    await page.getByRole('button', { name: 'Simpan Produk' }).click()

    await expect.poll(() => alerts).toEqual(['Error saving: Data produk sudah berubah, muat ulang halaman'])
    expect(h.cloud.calls.find((c) => c.method === 'PUT')?.body).toMatchObject({ updated_at: loadedVersion, shelf_stock: 5 })
    await page.getByRole('dialog').waitFor({ state: 'detached' })
    await expect.poll(() => stock(low.id)).toEqual([3, 10]) // the sale stands

    await row(low.id).getByRole('button', { name: 'Edit' }).click()
    await page.fill('input[name=name]', 'Teh Manis')
    await page.getByRole('button', { name: 'Simpan Produk' }).click()
    await expect.poll(() => row(low.id).locator('td').nth(1).textContent()).toBe('Teh Manis')
    expect(owner.find(String(low.id))?.shelf_stock).toBe(3)
  })

  it('deletes after the confirmation and reports a refusal', async () => {
    const { low, ok } = seed()
    await open('/products')
    const { alerts } = h.tab
    await row(low.id).getByRole('button', { name: 'Hapus' }).click()
    await row(low.id).waitFor({ state: 'detached' })
    expect(alerts).toEqual(['Hapus produk ini secara permanen?'])

    h.cloud.on('DELETE', /^\/products\/\d+$/, () => [409, { message: 'Produk sedang dipakai' }])
    await row(ok.id).getByRole('button', { name: 'Hapus' }).click()
    await expect.poll(() => alerts).toEqual(['Hapus produk ini secara permanen?', 'Hapus produk ini secara permanen?', 'Error deleting: Produk sedang dipakai'])
    expect(await row(ok.id).isVisible()).toBe(true)
  })

  describe('stock moves', () => {
    async function move(id: number, direction: string | null, quantity: string) {
      const { page } = h.tab
      await row(id).getByTitle('Mutasi Stok').click()
      await page.getByText(/^Mutasi Stok: /).waitFor()
      if (direction) await page.selectOption('select[name=direction]', direction)
      await page.fill('input[name=quantity]', quantity)
      await page.getByRole('button', { name: 'Proses Mutasi' }).click()
    }
    const moves = () => h.cloud.calls.filter((c) => c.path.endsWith('/stock-moves')).map((c) => c.body)

    it.each([
      ['exactly the whole warehouse to the shelf', 'G->R', '10', [15, 0]],
      ['the whole shelf to the warehouse', 'R->G', '5', [0, 15]],
      ['from the supplier, the shelf unchanged', 'SUP->G', '7', [5, 17]],
    ])('moves %s as a relative operation', async (_, direction, quantity, after) => {
      const { low } = seed()
      await open('/products')
      await move(low.id, direction, quantity)
      await h.tab.page.getByRole('dialog').waitFor({ state: 'detached' })
      expect(moves()).toEqual([{ direction, quantity: Number(quantity) }])
      await expect.poll(() => stock(low.id)).toEqual(after)
    })

    it.each([
      ['more than the warehouse holds', 'G->R', '11', ['Stok gudang tidak mencukupi!']],
      ['more than the shelf holds', 'R->G', '6', ['Stok rak tidak mencukupi!']],
      ['zero', 'G->R', '0', []],
      ['an emptied field', 'G->R', '', []],
      ['a fraction', 'SUP->G', '1.5', []],
    ])('sends nothing for %s and keeps the dialog open', async (_, direction, quantity, expectedAlerts) => {
      const { low } = seed()
      await open('/products')
      await move(low.id, direction, quantity)
      const { page, alerts } = h.tab
      await expect.poll(() => alerts).toEqual(expectedAlerts)
      expect(await page.getByRole('dialog').isVisible()).toBe(true)
      // A valid move afterwards is the only one sent.
      await page.selectOption('select[name=direction]', 'SUP->G')
      await page.fill('input[name=quantity]', '1')
      await page.getByRole('button', { name: 'Proses Mutasi' }).click()
      await page.getByRole('dialog').waitFor({ state: 'detached' })
      expect(moves()).toEqual([{ direction: 'SUP->G', quantity: 1 }])
      expect(alerts).toEqual(expectedAlerts)
    })

    it('keeps the last direction and starts again at quantity 1', async () => {
      const { low, ok } = seed()
      await open('/products')
      const { page } = h.tab
      await move(low.id, 'R->G', '2')
      await page.getByRole('dialog').waitFor({ state: 'detached' })
      await row(ok.id).getByTitle('Mutasi Stok').click()
      expect(await page.inputValue('select[name=direction]')).toBe('R->G')
      expect(await page.inputValue('input[name=quantity]')).toBe('1')
      expect(await page.locator('.counts').textContent()).toBe('Rak: 6 | Gudang: 0')
    })

    it('keeps a sale made at a till while the dialog was open', async () => {
      const { low } = seed()
      await open('/products')
      const { page } = h.tab
      await row(low.id).getByTitle('Mutasi Stok').click()
      owner.sell(low.id, 3) // shelf 5 -> 2 while the owner types
      await page.selectOption('select[name=direction]', 'G->R')
      await page.fill('input[name=quantity]', '4')
      await page.getByRole('button', { name: 'Proses Mutasi' }).click()
      await page.getByRole('dialog').waitFor({ state: 'detached' })
      await expect.poll(() => stock(low.id)).toEqual([6, 6])
    })

    it("reports the service's refusal and shows the counts as they are now", async () => {
      const { low } = seed()
      await open('/products')
      const { page, alerts } = h.tab
      await row(low.id).getByTitle('Mutasi Stok').click()
      owner.find(String(low.id))!.warehouse_stock = 2 // moved elsewhere meanwhile
      await page.selectOption('select[name=direction]', 'G->R')
      await page.fill('input[name=quantity]', '5')
      await page.getByRole('button', { name: 'Proses Mutasi' }).click()
      await expect.poll(() => alerts).toEqual(['Gagal memproses mutasi: Stok gudang tidak mencukupi!'])
      await expect.poll(() => page.locator('.counts').textContent()).toBe('Rak: 5 | Gudang: 2')
      expect(await page.getByRole('dialog').isVisible()).toBe(true)
    })
  })

  describe('import', () => {
    const FILES = [
      { name: 'produk.xlsx', mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', buffer: Buffer.from([0x50, 0x4b, 3, 4, 0, 0xff, 0x0d, 0x0a]) },
      { name: 'produk.csv', mimeType: 'text/csv', buffer: Buffer.from('barcode,nama_barang,harga_beli_modal,harga_jual\n1,Teh,"Rp 3.500",5000\n') },
      { name: 'produk.xls', mimeType: 'application/vnd.ms-excel', buffer: Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 0]) },
    ]

    async function chooseFile(file: (typeof FILES)[number]) {
      const { page } = h.tab
      await page.getByRole('button', { name: 'Import Excel' }).click()
      await page.getByText('Import Produk via Excel / CSV').waitFor()
      const [chooser] = await Promise.all([
        page.waitForEvent('filechooser'),
        page.getByRole('button', { name: 'Pilih & Upload File' }).click(),
      ])
      expect(await page.locator('[data-dialog=import-help]').count()).toBe(0)
      await chooser.setFiles(file)
    }

    it('hands each file to the service unchanged, with a new key per chosen file, and shows the counts', async () => {
      await open('/products')
      const { page } = h.tab
      owner.importAnswer = [200, { imported: 3, skipped: 2, message: 'ok', errors: [{ row: 4, reason: 'nama_barang kosong' }] }]
      for (const file of FILES) {
        await chooseFile(file)
        await page.getByText('Import Berhasil!').waitFor()
        await page.getByRole('button', { name: 'Tutup' }).click()
      }
      expect(owner.imports.map((i) => [i.fileName, i.bytes.toString('hex')])).toEqual(
        FILES.map((f) => [f.name, f.buffer.toString('hex')]),
      )
      expect(owner.imports.every((i) => i.contentType?.startsWith('multipart/form-data; boundary='))).toBe(true)
      const keys = owner.imports.map((i) => i.key)
      expect(new Set(keys).size).toBe(3)
      expect(keys.every((k) => /^[0-9a-f]{32}$/.test(k ?? ''))).toBe(true)

      await chooseFile(FILES[1]!)
      await page.getByText('Import Berhasil!').waitFor()
      expect(await page.locator('[data-count=imported]').textContent()).toBe('3')
      expect(await page.locator('[data-count=skipped]').textContent()).toBe('2')
      expect(await page.getByText('Dilewati (kosong)').isVisible()).toBe(true)
      expect(await page.locator('.row-errors').textContent()).toBe('4: nama_barang kosong')
      // A click on the dimmed area closes the result.
      await page.locator('[data-overlay=import-result]').click({ position: { x: 5, y: 5 } })
      await page.getByRole('dialog').waitFor({ state: 'detached' })
    })

    it('shows 0 saved and no skipped box for an answer without counts', async () => {
      owner.importAnswer = [200, {}]
      await open('/products')
      await chooseFile(FILES[1]!)
      const { page } = h.tab
      await page.getByText('Import Berhasil!').waitFor()
      expect(await page.locator('[data-count=imported]').textContent()).toBe('0')
      expect(await page.getByText('Dilewati (kosong)').count()).toBe(0)
    })

    it.each([
      ["the service's message", [422, { message: 'Kolom nama_barang tidak ditemukan' }] as const, 'Kolom nama_barang tidak ditemukan'],
      ['the transport error without an answer', 'no-answer' as const, 'Network Error'],
    ])('shows "Import Gagal" with %s', async (_, answer, message) => {
      owner.importAnswer = answer === 'no-answer' ? answer : [answer[0], answer[1]]
      await open('/products')
      await chooseFile(FILES[0]!)
      const { page } = h.tab
      await page.getByText('Import Gagal').waitFor()
      expect(await page.locator('.failure').textContent()).toBe(message)
      expect(await page.locator('[data-dialog=import-busy]').count()).toBe(0)
    })

    it('offers the template as a two-line CSV without a final line break', async () => {
      await open('/products')
      const { page } = h.tab
      await page.getByRole('button', { name: 'Import Excel' }).click()
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.getByRole('button', { name: '📥 Download Template CSV' }).click(),
      ])
      expect(download.suggestedFilename()).toBe('template_stok_produk.csv')
      const stream = await download.createReadStream()
      const chunks: Buffer[] = []
      for await (const chunk of stream) chunks.push(chunk as Buffer)
      expect(Buffer.concat(chunks).toString('utf8')).toBe(
        'barcode,nama_barang,harga_beli_modal,harga_jual,stok_rak,stok_gudang\n8999881234567,Sabun Mandi Lifebuoy,3500,5000,10,50',
      )
      expect(await page.locator('[data-dialog=import-help]').isVisible()).toBe(true)
    })
  })
})
