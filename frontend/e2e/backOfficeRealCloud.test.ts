// The reports centre and the settings screen against the real cloud service:
// a store with a product, a cashier's shift and a sale made through the
// service's own calls, then read, exported and changed through the page.
import { readFile } from 'node:fs/promises'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Browser } from 'playwright-core'
import { launchChromium, openTab, type Tab } from './support/browser'
import { startRealCloud, type RealCloud } from './support/realCloud'

let cloud: RealCloud
let chromium: Browser
let owner: { token: string; user: object; tenant: { time_zone?: string } }
let sale: { id: number; created_at: string; final_amount: unknown }

const poll = <T>(read: () => T) => expect.poll(read, { timeout: 15_000 })

const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
)

async function ok(answer: Promise<{ status: number; data: any }>): Promise<any> {
  const { status, data } = await answer
  if (status >= 300) throw new Error(`${status}: ${JSON.stringify(data)}`)
  return data
}

beforeAll(async () => {
  cloud = await startRealCloud()
  chromium = await launchChromium()
  const signUp = await ok(
    cloud.call('POST', '/register', { store_name: 'Toko Laporan', store_slug: 'toko-laporan', username: 'pemilik', password: 'rahasia1' }),
  )
  const token: string = signUp.access_token
  await ok(cloud.call('POST', '/settings/setup', { store_name: 'Toko Laporan', store_address: 'Jl. Kenanga 3', store_phone: '0815', tax_rate: 10 }, token))
  await ok(cloud.call('POST', '/users', { username: 'kasir', password: 'kasir123', role: 'kasir' }, token))
  await ok(cloud.call('POST', '/vault/deposit', { amount: 200000, description: 'Modal awal' }, token))
  const product = await ok(
    cloud.call('POST', '/products', { name: 'Kopi Susu', barcode: '', cost_price: 6000, selling_price: 10000, shelf_stock: 20, warehouse_stock: 0 }, token),
  )
  const cashier = (await ok(cloud.call('POST', '/login', { username: 'kasir', password: 'kasir123', store_id: 'toko-laporan' }))).access_token
  const denoms = { '100000': 1, '50000': 0, '20000': 0, '10000': 0, '5000': 0, '2000': 0, '1000': 0, '500': 0, '200': 0, '100': 0 }
  await ok(cloud.call('POST', '/sessions/open', { start_amount: 100000, start_denoms: JSON.stringify(denoms) }, cashier))
  sale = await ok(
    cloud.call(
      'POST',
      '/orders',
      {
        total_amount: 20000,
        tax_amount: 2000,
        discount: 0,
        final_amount: 22000,
        payment_method: 'Cash',
        amount_paid: 50000,
        change_amount: 28000,
        items: [{ product_id: product.id, quantity: 2, price: 10000, total: 20000 }],
      },
      cashier,
    ),
  )
  owner = { token, user: signUp.user, tenant: await ok(cloud.call('GET', '/tenant/info', undefined, token)) }
})

afterAll(async () => {
  await chromium?.close()
  await cloud?.stop()
})

/** The owner's browser, on the store's own clock, signed in. */
async function ownerTab(path: string): Promise<Tab> {
  const tab = await openTab(chromium)
  await cloud.attach(tab.context)
  const cdp = await tab.context.newCDPSession(tab.page)
  await cdp.send('Emulation.setTimezoneOverride', { timezoneId: owner.tenant.time_zone || 'Asia/Jakarta' })
  await tab.page.goto(cloud.origin + '/register')
  await tab.page.evaluate(
    ([token, user, tenant]) => {
      localStorage.setItem('auth_token', token!)
      localStorage.setItem('user', user!)
      localStorage.setItem('tenant', tenant!)
    },
    [owner.token, JSON.stringify(owner.user), JSON.stringify(owner.tenant)],
  )
  await tab.page.goto(cloud.origin + path)
  return tab
}

describe('the back office on the real cloud service', () => {
  it("shows the day's sale, shift, drawer and stock, exports it, and books a deposit", async () => {
    const tab = await ownerTab('/reports')
    const { page } = tab
    await poll(() => page.locator('.sale-id').allTextContents()).toEqual([`#${sale.id}`])
    expect(await page.locator('.sale-head').textContent()).toContain('kasir')

    const [download] = await Promise.all([page.waitForEvent('download'), page.getByText('📥 Excel').click()])
    expect((await readFile(await download.path())).toString('utf8')).toBe(
      `ID,Waktu,Kasir,Metode,Total\n${sale.id},${sale.created_at},kasir,Cash,${sale.final_amount}\n`,
    )

    await page.locator('[data-tab=sessions]').click()
    expect(await page.locator('tbody tr').first().textContent()).toMatch(/OPEN.*kasir/)
    await page.locator('[data-tab=cashier-mutations]').click()
    expect(await page.locator('tbody').textContent()).toMatch(/SALE/)
    await page.locator('[data-tab=stock-mutations]').click()
    expect(await page.locator('tbody tr').first().textContent()).toMatch(/Kopi Susu.*SALE.*-2/)
    await page.locator('[data-tab=profit-loss]').click()
    expect(await page.locator('.figures').textContent()).toBe(
      'Total Omzet (Net)Rp 20.000Total HPP (Modal)Rp 12.000Estimasi LabaRp 8.000Pajak TerkumpulRp 2.000',
    )

    await page.locator('[data-tab=vault]').click()
    await poll(() => page.locator('.vault-balance').textContent()).toBe('Rp 100.000')
    await page.getByText('Tambah Modal', { exact: true }).click()
    await page.locator('input[name=amount]').fill('50000')
    await page.locator('input[name=description]').fill('Setoran pemilik')
    await page.getByText('Simpan Ke Brankas').click()
    await poll(() => page.locator('.vault-balance').textContent()).toBe('Rp 150.000')
    expect(await page.locator('tbody tr').first().textContent()).toMatch(/Setoran pemilik.*ADD_CAPITAL.*oleh pemilik/)
    expect((await ok(cloud.call('GET', '/vault', undefined, owner.token))).balance).toBe(150000)
    await tab.context.close()
  })

  it('saves the store with a logo, removes the logo, and manages an account without changing its password', async () => {
    const tab = await ownerTab('/settings')
    const { page } = tab
    const name = page.locator('input[name=store_name]')
    await poll(() => name.inputValue()).toBe('Toko Laporan')

    await name.fill('Toko Laporan Baru')
    await page.locator('input[type=file]').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: PNG })
    await page.getByText('Simpan Perubahan').click()
    await poll(() => page.getByText('Pengaturan berhasil disimpan!').count()).toBe(1)
    const saved = await ok(cloud.call('GET', '/settings', undefined, owner.token))
    expect(saved).toMatchObject({ store_name: 'Toko Laporan Baru', tax_rate: 10, cash_drawer_enabled: true })
    expect(saved.receipt_logo).toMatch(/^logos\/.+\.png$/)

    // Saved again untouched, the logo stays; after "×" it goes.
    await page.getByText('Simpan Perubahan').click()
    await poll(() => page.getByText('Pengaturan berhasil disimpan!').count()).toBe(1)
    expect((await ok(cloud.call('GET', '/settings', undefined, owner.token))).receipt_logo).toBe(saved.receipt_logo)
    await page.getByLabel('Hapus logo').click()
    await page.getByText('Simpan Perubahan').click()
    await poll(async () => (await ok(cloud.call('GET', '/settings', undefined, owner.token))).receipt_logo).toBe('')

    await page.locator('[data-tab=users]').click()
    await page.getByText('+ User Baru').click()
    await page.locator('input[name=username]').fill('kasir2')
    await page.locator('input[name=password]').fill('kasir456')
    await page.getByText('Simpan Akun').click()
    await poll(() => page.locator('tr[data-user="kasir2"]').count()).toBe(1)
    await page.locator('tr[data-user="kasir2"]').getByText('Edit').click()
    await page.locator('select[name=role]').selectOption('admin')
    await page.getByText('Simpan Akun').click()
    await poll(() => page.locator('tr[data-user="kasir2"] .pill').textContent()).toBe('ADMIN')
    const signIn = await ok(cloud.call('POST', '/login', { username: 'kasir2', password: 'kasir456', store_id: 'toko-laporan' }))
    expect(signIn.user).toMatchObject({ username: 'kasir2', role: 'admin' })
    expect(await page.locator('tr[data-user="pemilik"]').getByText('Hapus').count()).toBe(0)
    await tab.context.close()
  })
})
