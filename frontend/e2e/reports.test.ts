import { readFile } from 'node:fs/promises'
import { describe, expect, it } from 'vitest'
import { useHarness } from './support/harness'
import { answerReports, answerReportsByDays, failList } from './support/fakeReports'

const h = useHarness()

// The machine is shared with other builds: the first answers can take seconds.
const poll = <T>(read: () => T) => expect.poll(read, { timeout: 10_000 })

const USERS = [
  { id: 11, username: 'kasir1', role: 'kasir' },
  { id: 14, username: 'kasir2', role: 'kasir' },
]

function order(id: number, userId: number, createdAt: string, fields: object = {}) {
  const username = USERS.find((u) => u.id === userId)!.username
  return {
    id,
    user_id: userId,
    user: { id: userId, username },
    created_at: createdAt,
    payment_method: 'Cash',
    total_amount: 10000,
    discount: 0,
    tax_amount: 0,
    final_amount: 10000,
    items: [{ product_id: 1, product_name: 'Kopi', price: 5000, quantity: 2, total: 10000 }],
    ...fields,
  }
}

const ORDERS = [
  order(3, 11, '2025-02-01T00:00:01+07:00'),
  order(2, 11, '2025-01-31T23:59:59+07:00', { tax_amount: 1100, final_amount: 11100 }),
  order(1, 14, '2025-01-30T22:00:00+07:00', { tax_amount: 500, final_amount: 5500 }),
]

/** The page runs in UTC+7 at 06:30 local time on 31 January 2025 (still the 30th in UTC). */
async function openAtDawnInJakarta(): Promise<void> {
  const { page, context } = h.tab
  const cdp = await context.newCDPSession(page)
  await cdp.send('Emulation.setTimezoneOverride', { timezoneId: 'Asia/Jakarta' })
  await page.clock.setFixedTime(new Date('2025-01-30T23:30:00Z'))
  await page.goto(h.origin + '/reports')
}

describe('the reports centre', () => {
  it("opens on the store's today and filters by text date and by a cashier that stays across tabs", async () => {
    answerReports(h.cloud, { users: USERS, orders: ORDERS })
    await h.signedInAs('toko-utama', 'admin1')
    await openAtDawnInJakarta()
    const { page } = h.tab

    await poll(() => page.locator('input[name=from]').inputValue()).toBe('2025-01-31')
    expect(await page.locator('input[name=to]').inputValue()).toBe('2025-01-31')
    await poll(() => page.getByText(/\d+ Transaksi/).textContent()).toBe('1 Transaksi')
    expect(await page.locator('.sale-id').allTextContents()).toEqual(['#2'])

    await page.locator('input[name=from]').fill('')
    expect(await page.locator('.sale-id').allTextContents()).toEqual(['#2', '#1'])

    await page.locator('select[name=cashier]').selectOption({ label: 'kasir2' })
    expect(await page.locator('.sale-id').allTextContents()).toEqual(['#1'])

    await page.locator('[data-tab=tax-report]').click()
    expect(await page.locator('select[name=cashier]').count()).toBe(0)
    expect(await page.getByText('Total Pajak:').textContent()).toBe('Total Pajak: Rp 500')

    await page.getByText('Reset').click()
    await page.locator('[data-tab=sales-list]').click()
    expect(await page.locator('select[name=cashier]').inputValue()).toBe('0')
    expect(await page.locator('.sale-id').allTextContents()).toEqual(['#2'])
  })

  it("asks the service for the filter's days and the month before, and again only for days it does not hold", async () => {
    answerReportsByDays(h.cloud, { users: USERS, orders: ORDERS })
    await h.signedInAs('toko-utama', 'admin1')
    await openAtDawnInJakarta()
    const { page } = h.tab
    const orderQueries = () => h.cloud.callsTo('/orders').map((call) => call.query.toString())

    // The day shown, then the month before it in the background.
    await poll(() => page.locator('.sale-id').allTextContents()).toEqual(['#2'])
    await poll(() => page.locator('.reports').getAttribute('data-held-days')).toBe('2025-01-01..2025-01-31')
    expect(orderQueries()).toEqual(['from=2025-01-31&to=2025-01-31', 'from=2025-01-01&to=2025-01-31'])
    expect(await page.locator('.sale-id').allTextContents()).toEqual(['#2'])

    await page.locator('input[name=from]').fill('2025-01-30')
    expect(await page.locator('.sale-id').allTextContents()).toEqual(['#2', '#1'])
    await page.locator('select[name=cashier]').selectOption({ label: 'kasir2' })
    expect(await page.locator('.sale-id').allTextContents()).toEqual(['#1'])
    await page.locator('select[name=cashier]').selectOption({ label: 'Semua Kasir' })
    expect(orderQueries()).toHaveLength(2)

    // Every day up to the end: the rows held stay shown while the wider lists load.
    await page.locator('input[name=from]').fill('')
    await poll(() => orderQueries().at(-1)).toBe('to=2025-01-31')
    await poll(() => page.getByText('Memuat data laporan...').count()).toBe(0)
    expect(await page.locator('.sale-id').allTextContents()).toEqual(['#2', '#1'])

    await page.locator('input[name=to]').fill('2025-02-01')
    await poll(() => page.locator('.sale-id').allTextContents()).toEqual(['#3', '#2', '#1'])
    expect(orderQueries().at(-1)).toBe('to=2025-02-01')
    for (const whole of ['/products', '/users', '/vault']) expect(h.cloud.callsTo(whole)).toHaveLength(1)
    for (const dated of ['/vault/transactions', '/cashier-transactions', '/sessions', '/stock-mutations']) {
      expect(h.cloud.callsTo(dated)).toHaveLength(4)
    }
  })

  it('shows a failed load as a failure with the service message, never as "no data", and reloads', async () => {
    answerReports(h.cloud, { users: USERS, orders: [] })
    failList(h.cloud, '/orders', 500, 'Database sedang sibuk')
    await h.signedInAs('toko-utama', 'admin1')
    const { page } = h.tab
    await page.goto(h.origin + '/reports')

    const failure = page.getByRole('alert')
    await poll(() => failure.textContent()).toContain('Database sedang sibuk')
    for (const tab of ['sales-list', 'critical-stock', 'profit-loss']) {
      await page.locator(`[data-tab=${tab}]`).click()
      expect(await page.locator('.card').count()).toBe(0)
      expect(await page.getByText('Tidak ada data penjualan sesuai filter.').count()).toBe(0)
      expect(await page.getByText('Semua stok aman (di atas 10 unit).').count()).toBe(0)
    }

    answerReports(h.cloud, { users: USERS, orders: [] })
    await page.locator('[data-tab=sales-list]').click()
    await page.getByText('Muat Ulang').click()
    await poll(() => page.getByText('Tidak ada data penjualan sesuai filter.').count()).toBe(1)
    expect(await page.getByRole('alert').count()).toBe(0)
  })

  it('exports proper CSV: quoted fields, guarded formulas, raw amounts and times', async () => {
    const tricky = order(9, 11, '2025-01-31T10:00:00+07:00', {
      user: { id: 11, username: '=HYPERLINK("x")' },
      payment_method: 'Cash, Tunai',
      tax_amount: '50.50',
      final_amount: '-500.00',
    })
    answerReports(h.cloud, {
      users: USERS,
      orders: [tricky],
      products: [{ id: 1, name: 'Kopi', barcode: '1', cost_price: 3000, shelf_stock: 50, warehouse_stock: 0 }],
    })
    await h.signedInAs('toko-utama', 'admin1')
    await openAtDawnInJakarta()
    const { page } = h.tab
    await poll(() => page.locator('.sale-id').count()).toBe(1)

    async function exported(): Promise<[string, string]> {
      const [download] = await Promise.all([page.waitForEvent('download'), page.getByText('📥 Excel').click()])
      return [download.suggestedFilename(), (await readFile(await download.path())).toString('utf8')]
    }

    expect(await exported()).toEqual([
      'laporan_sales-list_2025-01-31.csv',
      'ID,Waktu,Kasir,Metode,Total\n9,2025-01-31T10:00:00+07:00,"\'=HYPERLINK(""x"")","Cash, Tunai",-500.00\n',
    ])
    await page.locator('[data-tab=profit-loss]').click()
    await page.locator('input[name=from]').fill('')
    expect(await exported()).toEqual([
      'laporan_profit-loss_.csv',
      'Invoice,Waktu,Penjualan,HPP,Laba\n9,2025-01-31T10:00:00+07:00,-550.5,6000,-6550.5\n',
    ])

    await page.locator('[data-tab=vault]').click()
    await page.getByText('📥 Excel').click()
    await poll(() => h.tab.alerts).toEqual(['Ekspor untuk tab ini akan segera hadir.'])
  })

  it('shows a long list whole, the first rows at once and the rest in steps', async () => {
    const many = Array.from({ length: 450 }, (_, i) => order(450 - i, 11, '2025-01-31T09:00:00+07:00'))
    answerReports(h.cloud, { users: USERS, orders: many })
    await h.signedInAs('toko-utama', 'admin1')
    await openAtDawnInJakarta()
    const { page } = h.tab
    await poll(() => page.locator('.sale-id').count()).toBe(450)
    expect(await page.getByText(/\d+ Transaksi/).textContent()).toBe('450 Transaksi')
    expect(await page.locator('.sale-id').last().textContent()).toBe('#1')
  })

  it('"🖨️ Cetak" opens the print dialog with every sales card showing its details, then folds them again', async () => {
    answerReports(h.cloud, { users: USERS, orders: ORDERS.slice(0, 2) })
    await h.tab.context.addInitScript(() => {
      const w = window as unknown as { printed: number[] }
      w.printed = []
      window.print = () => void w.printed.push(document.querySelectorAll('.sale-details').length)
    })
    await h.signedInAs('toko-utama', 'admin1')
    const { page } = h.tab
    await page.goto(h.origin + '/reports')
    await page.locator('input[name=from]').fill('')
    await page.locator('input[name=to]').fill('')
    await poll(() => page.locator('.sale-id').count()).toBe(2)
    expect(await page.locator('.sale-details').count()).toBe(0)

    await page.getByText('🖨️ Cetak').click()
    await poll(() => page.evaluate(() => (window as unknown as { printed: number[] }).printed)).toEqual([2])
    expect(await page.locator('.sale-details').count()).toBe(0)
  })

  it('reprints a sale through the desktop host with the amounts as numbers and no drawer kick', async () => {
    answerReports(h.cloud, { users: USERS, orders: [order(5, 11, '2025-01-31T09:00:00+07:00', { final_amount: '10000.00' })] })
    await h.tab.context.addInitScript(() => {
      const w = window as unknown as { hostCalls: unknown[]; go: unknown }
      w.hostCalls = []
      w.go = {
        api: {
          API: {
            PrintReceiptThermal: async (request: unknown) => void w.hostCalls.push(['PrintReceiptThermal', request]),
            KickDrawer: async () => void w.hostCalls.push(['KickDrawer']),
          },
        },
      }
    })
    await h.signedInAs('toko-utama', 'admin1')
    const { page } = h.tab
    await page.goto(h.origin + '/reports')
    await page.locator('input[name=from]').fill('')
    await page.locator('input[name=to]').fill('')
    await page.locator('.sale-head').click()
    await page.getByText('Cetak Ulang Struk Thermal').click()

    const calls = () => page.evaluate(() => (window as unknown as { hostCalls: unknown[] }).hostCalls)
    await poll(calls).toHaveLength(1)
    expect(await calls()).toMatchObject([
      ['PrintReceiptThermal', { user_id: 11, final_amount: 10000, payment_method: 'Cash', items: [{ product_id: 1, quantity: 2, total: 10000 }] }],
    ])
  })

  it('books a deposit once however often "Simpan Ke Brankas" is pressed, then loads everything again', async () => {
    answerReports(h.cloud, { users: USERS, vault: { balance: 100000 } })
    await h.signedInAs('toko-utama', 'admin1')
    const { page } = h.tab
    await page.goto(h.origin + '/reports')
    await page.locator('[data-tab=vault]').click()
    await poll(() => page.locator('.vault-balance').textContent()).toBe('Rp 100.000')

    await page.getByText('Tambah Modal', { exact: true }).click()
    const save = page.getByText('Simpan Ke Brankas')
    expect(await save.isDisabled()).toBe(true)
    await page.locator('input[name=amount]').fill('-5')
    expect(await save.isDisabled()).toBe(true)
    await page.locator('input[name=amount]').fill('50000')
    await page.locator('input[name=description]').fill('Setoran Awal Pemilik')
    await save.dblclick()

    await poll(() => page.locator('.vault-balance').textContent()).toBe('Rp 150.000')
    expect(h.cloud.callsTo('/vault/deposit').map((call) => call.body)).toEqual([
      { amount: 50000, description: 'Setoran Awal Pemilik', created_by: 12 },
    ])
    expect(await page.getByText('Tambah Modal Kas Besar').count()).toBe(0)
    expect(await page.locator('tbody tr').first().textContent()).toContain('Setoran Awal Pemilik')
    expect(await page.locator('tbody tr').first().textContent()).toContain('oleh admin1')
  })
})
