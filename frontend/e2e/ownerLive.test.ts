// The owner's screens against the real cloud service: what the page sends
// must be what the service reads (the record's updated_at round trip, the
// relative stock move, the setup call) and the figures must be the service's.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { useHarness } from './support/harness'
import { startRealCloud, type RealCloud } from './support/realCloud'

const h = useHarness()
let cloud: RealCloud

beforeAll(async () => {
  cloud = await startRealCloud()
}, 30_000)
afterAll(() => cloud?.stop())
beforeEach(() => cloud.attach(h.tab.context))

interface SignedIn {
  access_token: string
  user: object
  tenant: { slug: string }
}

async function registerStore(slug: string): Promise<SignedIn> {
  const { status, data: answer } = await cloud.call('POST', '/register', {
    store_name: `Toko ${slug}`,
    store_slug: slug,
    username: 'pemilik',
    password: 'rahasia1',
  })
  expect(status, JSON.stringify(answer)).toBeLessThan(300)
  return answer
}

async function signIn(who: SignedIn): Promise<void> {
  const { page } = h.tab
  await page.goto(cloud.origin + '/register')
  await page.evaluate(
    ([t, u, n, s]) => {
      localStorage.setItem('auth_token', t)
      localStorage.setItem('user', u)
      localStorage.setItem('tenant', n)
      localStorage.setItem('store_id', s)
    },
    [who.access_token, JSON.stringify(who.user), JSON.stringify(who.tenant), who.tenant.slug],
  )
}

/** A cashier of the store with an open shift of Rp 100.000 taken from Rp 1.000.000 of capital. */
async function openTill(adminToken: string, slug: string): Promise<string> {
  expect((await cloud.call('POST', '/vault/deposit', { amount: 1000000, description: 'Modal' }, adminToken)).status).toBeLessThan(300)
  expect((await cloud.call('POST', '/users', { username: 'kasir', password: 'rahasia1', role: 'kasir' }, adminToken)).status).toBeLessThan(300)
  const { data: login } = await cloud.call('POST', '/login', { username: 'kasir', password: 'rahasia1', store_id: slug })
  const denoms = JSON.stringify({ '100000': 1, '50000': 0, '20000': 0, '10000': 0, '5000': 0, '2000': 0, '1000': 0, '500': 0, '200': 0, '100': 0 })
  const { status, data: shift } = await cloud.call('POST', '/sessions/open', { start_amount: 100000, start_denoms: denoms }, login.access_token)
  expect(status, JSON.stringify(shift)).toBe(201)
  return login.access_token
}

async function sell(cashierToken: string, productId: number, quantity: number, price: number): Promise<void> {
  const total = price * quantity
  const { status, data: order } = await cloud.call(
    'POST',
    '/orders',
    {
      total_amount: total,
      tax_amount: 0,
      discount: 0,
      final_amount: total,
      payment_method: 'Cash',
      amount_paid: total,
      change_amount: 0,
      items: [{ product_id: productId, product_name: '', quantity, price, discount: 0, total }],
    },
    cashierToken,
  )
  expect(status, JSON.stringify(order)).toBe(201)
}

const cardValue = (card: string) => h.tab.page.locator(`[data-card=${card}] .value`).textContent()

describe('a new store with the real service', () => {
  it('registers, goes through the wizard, and the dashboard shows the sales made at the till', async () => {
    const { page } = h.tab
    await page.goto(cloud.origin + '/register')
    await page.fill('input[name=store_name]', 'Kedai Kopi Mantap')
    await page.fill('input[name=store_slug]', 'kedai-kopi')
    await page.fill('input[name=username]', 'pemilik')
    await page.fill('input[name=password]', 'rahasia1')
    await page.click('button[type=submit]')
    await page.waitForURL(cloud.origin + '/setup-wizard')

    expect(await page.inputValue('input[name=store_name]')).toBe('Kedai Kopi Mantap')
    await page.fill('textarea[name=store_address]', 'Jl. Melati 2')
    await page.fill('input[name=store_phone]', '0812')
    await page.getByRole('button', { name: 'Lanjut' }).click()
    await page.fill('input[name=tax_rate]', '11.5')
    await page.getByRole('button', { name: 'Selesaikan Pengaturan' }).click()
    await page.waitForURL(cloud.origin + '/dashboard')
    await expect.poll(() => cardValue('products')).toBe('0')
    expect(await cardValue('today')).toBe('Rp 0')

    const admin = (await h.storage()).auth_token!
    expect(JSON.parse((await h.storage()).tenant!)).toMatchObject({ name: 'Kedai Kopi Mantap', address: 'Jl. Melati 2' })
    const { data: settings } = await cloud.call('GET', '/settings', undefined, admin)
    expect(settings).toMatchObject({ store_address: 'Jl. Melati 2', store_phone: '0812', tax_rate: 11.5 })

    const { data: product } = await cloud.call('POST', '/products', { name: 'Kopi Susu', selling_price: 18000, shelf_stock: 10 }, admin)
    const cashier = await openTill(admin, 'kedai-kopi')
    await sell(cashier, product.id, 2, 18000)
    await sell(cashier, product.id, 1, 18000)

    await page.reload()
    await expect.poll(() => cardValue('today')).toBe('Rp 54.000')
    expect(await cardValue('month')).toBe('Rp 54.000')
    expect(await cardValue('vault')).toBe('Rp 900.000')
    expect(await cardValue('products')).toBe('1')
  })

  it('sends a store that was never set up from the dashboard to the wizard', async () => {
    await signIn(await registerStore('belum-diatur'))
    await h.tab.page.goto(cloud.origin + '/dashboard')
    await h.tab.page.waitForURL(cloud.origin + '/setup-wizard')
    expect(await h.tab.page.locator('[data-card]').count()).toBe(0)
  })
})

describe('the product screen with the real service', () => {
  it('keeps a till sale made during a stock move and refuses an edit of a record sold from since', async () => {
    const owner = await registerStore('toko-stok')
    const admin = owner.access_token
    await cloud.call('POST', '/settings/setup', { store_name: 'Toko Stok', store_address: 'Jl. B', store_phone: '0813', tax_rate: 0 }, admin)
    const cashier = await openTill(admin, 'toko-stok')
    await signIn(owner)
    const { page, alerts } = h.tab
    await page.goto(cloud.origin + '/products')

    await page.getByRole('button', { name: '+ Tambah Produk' }).click()
    await page.fill('input[name=name]', 'Teh Botol')
    await page.fill('input[name=barcode]', '8990001')
    await page.fill('input[name=cost_price]', '3000')
    await page.fill('input[name=selling_price]', '5000')
    await page.fill('input[name=shelf_stock]', '5')
    await page.fill('input[name=warehouse_stock]', '10')
    await page.getByRole('button', { name: 'Simpan Produk' }).click()
    const row = page.locator('tr[data-product]')
    await expect.poll(() => row.count()).toBe(1)
    const id = Number(await row.getAttribute('data-product'))
    const counts = async () => [
      Number(await row.locator('[data-stock=shelf]').textContent()),
      Number(await row.locator('[data-stock=warehouse]').textContent()),
    ]

    // A sale at the till while the move dialog is open: both changes stay.
    await row.getByTitle('Mutasi Stok').click()
    await sell(cashier, id, 3, 5000)
    await page.fill('input[name=quantity]', '4')
    await page.getByRole('button', { name: 'Proses Mutasi' }).click()
    await page.getByRole('dialog').waitFor({ state: 'detached' })
    await expect.poll(counts).toEqual([6, 6])

    // An edit opened before a sale is refused, and the list shows the sale.
    await row.getByRole('button', { name: 'Edit' }).click()
    await sell(cashier, id, 1, 5000)
    await page.fill('input[name=name]', 'Teh Botol Dingin')
    await page.getByRole('button', { name: 'Simpan Produk' }).click()
    await expect.poll(() => alerts).toEqual(['Error saving: Data produk sudah berubah, muat ulang halaman'])
    await page.getByRole('dialog').waitFor({ state: 'detached' })
    await expect.poll(counts).toEqual([5, 6])

    // Opened again from the fresh list, the same edit is saved.
    await row.getByRole('button', { name: 'Edit' }).click()
    await page.fill('input[name=name]', 'Teh Botol Dingin')
    await page.getByRole('button', { name: 'Simpan Produk' }).click()
    await expect.poll(() => row.locator('td').nth(1).textContent()).toBe('Teh Botol Dingin')
    expect(await counts()).toEqual([5, 6])

    const { data: movements } = await cloud.call('GET', '/stock-mutations', undefined, admin)
    expect(movements.map((m: Record<string, unknown>) => `${m.type} ${m.from_location}>${m.to_location} ${m.quantity}`)).toEqual(
      expect.arrayContaining(['MUTATION GUDANG>RAK 4', 'SALE RAK>CUSTOMER 3', 'SALE RAK>CUSTOMER 1']),
    )
  })
})

describe('the product import with the real service', () => {
  const ROOT = join(import.meta.dirname, '..', '..')
  const csv = 'barcode,nama_barang,harga_beli_modal,harga_jual,stok_rak,stok_gudang\n' +
    '8990000000011,Sabun Cair,3500,"Rp 5.000",10,50\n' +
    ',Kopi Sachet,1000,1500,4,\n' +
    ',,1,1,1,1\n'

  it.each([
    ['a CSV file', 'produk.csv', Buffer.from(csv), 2, 1],
    ['an XLS workbook', 'products.xls', readFileSync(join(ROOT, 'cloud/tests/fixtures/products.xls')), 302, 1],
    ['an XLSX workbook', 'products.xlsx', readFileSync(join(ROOT, 'tests/fixtures/xlsx/libreoffice_products.xlsx')), null, null],
  ] as const)('stores %s chosen through the file chooser and shows the counts', async (_, name, buffer, imported, skipped) => {
    const slug = `impor-${name.replace(/\W/g, '-')}`
    const owner = await registerStore(slug)
    await cloud.call('POST', '/settings/setup', { store_name: 'Toko Impor', store_address: 'Jl. C', store_phone: '0814', tax_rate: 0 }, owner.access_token)
    await signIn(owner)
    const { page } = h.tab
    await page.goto(cloud.origin + '/products')
    await page.getByRole('button', { name: 'Import Excel' }).click()
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Pilih & Upload File' }).click()])
    await chooser.setFiles({ name, mimeType: 'application/octet-stream', buffer })
    await page.getByText('Import Berhasil!').waitFor({ timeout: 30_000 })

    const { data: stored } = await cloud.call('GET', '/products', undefined, owner.access_token)
    const shown = Number(await page.locator('[data-count=imported]').textContent())
    expect(shown).toBe(imported ?? stored.length)
    expect(stored.length).toBe(shown)
    if (skipped !== null) expect(await page.locator('[data-count=skipped]').textContent()).toBe(String(skipped))
    await page.getByRole('button', { name: 'Tutup' }).click()
    await expect.poll(() => page.locator('tr[data-product]').count()).toBe(stored.length)
  })
})
