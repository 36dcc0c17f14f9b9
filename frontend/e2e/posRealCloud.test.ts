// The cashier's screen against the real cloud service: a store seeded through
// the service's own API, a cashier who signs in, opens a shift, sells and
// closes it, and the service's records checked against what the screen showed.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { Browser, Page, Request } from 'playwright-core'
import { launchChromium, openTab, type Tab } from './support/browser'
import { CLOUD_URL } from './support/fakeCloud'
import { startRealCloud, type RealCloud } from './support/realCloud'

const STORE = 'toko-nusa'
const DENOMINATIONS = ['100000', '50000', '20000', '10000', '5000', '2000', '1000', '500', '200', '100']
// A whole sale-and-close day in a browser on a loaded machine takes a while.
const LONG = 120_000
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/

let cloud: RealCloud
let chromium: Browser
let tab: Tab | undefined
/** Paths and bodies the till sent to the desktop program's print bridge. */
let printJobs: { path: string; body: Record<string, unknown> }[] = []
let adminToken: string
const product: Record<string, { id: number; barcode: string }> = {}

async function signIn(username: string, password: string): Promise<{ token: string; id: number }> {
  const answer = await cloud.call('POST', '/login', { store_id: STORE, username, password })
  expect(answer.status).toBe(200)
  return { token: answer.data.access_token, id: answer.data.user.id }
}

async function seedStore() {
  const registered = await cloud.call('POST', '/register', {
    store_name: 'Toko Nusa', store_slug: STORE, username: 'pemilik', password: 'pemilik1',
  })
  expect(registered.status).toBe(200)
  adminToken = registered.data.access_token
  const as = (method: string, path: string, body?: unknown) => cloud.call(method, path, body, adminToken)
  const setup = await as('POST', '/settings/setup', { store_name: 'Toko Nusa', store_address: 'Jl. Merdeka 1', tax_rate: 10 })
  expect(setup.status).toBe(200)
  expect((await as('POST', '/vault/deposit', { amount: 1_000_000, description: 'Modal awal' })).status).toBe(201)
  const products = [
    { name: 'Kopi Susu', barcode: '8991001', selling_price: 12345, shelf_stock: 5 },
    { name: 'Teh Botol', barcode: '8992002', selling_price: 5000, shelf_stock: 3 },
    { name: 'Roti Coklat', barcode: 'RC-01', selling_price: 25000, shelf_stock: 10 },
    { name: 'Air Mineral', barcode: '8994004', selling_price: 3000, shelf_stock: 2 },
    { name: 'Gula Pasir', barcode: '8993003', selling_price: 15000, shelf_stock: 0 },
  ]
  for (const p of products) {
    const created = await as('POST', '/products', { ...p, cost_price: 1000, warehouse_stock: 20 })
    expect(created.status).toBe(201)
    product[p.name] = { id: created.data.id, barcode: p.barcode }
  }
  for (const username of ['kasir1', 'kasir2', 'kasir3']) {
    expect((await as('POST', '/users', { username, password: 'kasir123', role: 'kasir' })).status).toBe(201)
  }
}

/** A count text with all ten denominations, as the service wants it. */
function counted(counts: Record<string, number>): string {
  return JSON.stringify(Object.fromEntries(DENOMINATIONS.map((d) => [d, counts[d] ?? 0])))
}

async function shelfStock(name: string): Promise<number> {
  const { data } = await cloud.call('GET', '/products', undefined, adminToken)
  return (data as { id: number; shelf_stock: number }[]).find((p) => p.id === product[name]!.id)!.shelf_stock
}

async function storedOrders(): Promise<Record<string, any>[]> {
  const answer = await cloud.call('GET', '/orders', undefined, adminToken)
  expect(answer.status).toBe(200)
  return answer.data
}

async function vaultBalance(): Promise<number> {
  return Number((await cloud.call('GET', '/vault', undefined, adminToken)).data.balance)
}

// The till prints through the desktop program's bridge on its own PC; this
// browser has none, so the bridge's answers come from here.
const BRIDGE = /^http:\/\/(127\.0\.0\.1|localhost|\[::1\]):\d+\/(status|print\/|drawer\/)/
const BRIDGE_CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
  'Access-Control-Allow-Headers': 'Content-Type, Accept, Authorization, X-Bridge-Token',
}

/** A fresh browser where the cashier signs in through the sign-in form and lands on the till. */
async function openTill(username: string): Promise<Page> {
  tab = await openTab(chromium)
  await cloud.attach(tab.context)
  printJobs = []
  await tab.context.route(BRIDGE, async (route) => {
    const request = route.request()
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: BRIDGE_CORS })
    const path = new URL(request.url()).pathname
    if (path === '/status') {
      return route.fulfill({ status: 200, headers: BRIDGE_CORS, contentType: 'application/json', body: '{"status":"ok"}' })
    }
    printJobs.push({ path, body: request.postDataJSON() ?? {} })
    return route.fulfill({ status: 200, headers: BRIDGE_CORS, contentType: 'text/plain', body: 'Success' })
  })
  const { page } = tab
  await page.goto(cloud.origin + '/')
  await page.evaluate(() => localStorage.setItem('print_method', 'desktop'))
  await page.fill('input[name=store_id]', STORE)
  await page.fill('input[name=username]', username)
  await page.fill('input[name=password]', 'kasir123')
  await page.press('input[name=password]', 'Enter')
  await page.waitForURL(cloud.origin + '/pos')
  return page
}

async function focusOnSearch(page: Page) {
  await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('search')
}

async function scan(page: Page, code: string) {
  await page.keyboard.type(code)
  await page.keyboard.press('Enter')
}

function cartRows(page: Page) {
  return page.$$eval('[data-testid=cart] tbody tr', (rows) =>
    rows.map((row) => Array.from(row.querySelectorAll('td')).map((cell) => cell.innerText.replace(/\s+/g, ' ').trim())),
  )
}

function summary(page: Page) {
  return page.$$eval('[data-testid=summary] .row', (rows) =>
    rows.map((row) => (row as HTMLElement).innerText.replace(/\s+/g, ' ').trim()),
  )
}

async function answerPrompt(page: Page, answer: string) {
  await page.evaluate((text) => {
    window.prompt = () => text
  }, answer)
}

/** The sale requests the page sent to the service, with their keys. */
function recordSales(page: Page) {
  const sent: { key: string | undefined; body: Record<string, unknown> }[] = []
  page.on('request', (request: Request) => {
    if (request.method() === 'POST' && request.url() === `${CLOUD_URL}/orders`) {
      sent.push({ key: request.headers()['idempotency-key'], body: request.postDataJSON() })
    }
  })
  return sent
}

/** Amounts of a stored order as numbers, in the page's request shape. */
function asSold(order: Record<string, any>) {
  const money = (v: unknown) => Number(v)
  return {
    total_amount: money(order.total_amount),
    tax_amount: money(order.tax_amount),
    discount: money(order.discount),
    final_amount: money(order.final_amount),
    payment_method: order.payment_method,
    amount_paid: money(order.amount_paid),
    change_amount: money(order.change_amount),
    items: (order.items as Record<string, unknown>[]).map((i) => ({
      product_id: i.product_id,
      product_name: i.product_name,
      quantity: i.quantity,
      price: money(i.price),
      discount: money(i.discount),
      total: money(i.total),
    })),
  }
}

beforeAll(async () => {
  cloud = await startRealCloud()
  chromium = await launchChromium()
  await seedStore()
})

afterEach(async () => {
  await tab?.context.close()
  tab = undefined
})

afterAll(async () => {
  await chromium?.close()
  await cloud?.stop()
})

describe('the till on the real cloud service', () => {
  it('opens a shift from the vault, sells by scan and search with edits, cash and QRIS, and closes with a difference', async () => {
    const page = await openTill('kasir1')
    const blocker = page.getByTestId('blocker')
    await page.getByText('POS System - Standby').waitFor()
    expect((await blocker.textContent())!.replace(/\s+/g, ' ')).toContain('Sesi Belum Dibuka')
    await page.keyboard.type('RC-01')
    await page.keyboard.press('Enter')
    await page.keyboard.press('F9')
    expect(await storedOrders()).toEqual([])

    // 2 × 100,000 + 1 × 50,000 + 7 × 1,000 from the vault.
    await page.getByText('Buka Sesi Sekarang').click()
    await page.getByRole('dialog').getByText('Input rincian modal awal di laci kasir').waitFor()
    await expect.poll(() => page.getByTestId('vault-balance').textContent()).toBe('Rp 1.000.000')
    await page.locator('#denom-0').fill('2')
    await page.locator('#denom-1').fill('1')
    await page.locator('#denom-6').fill('7')
    expect(await page.getByTestId('counted-total').inputValue()).toBe('Rp 257.000')
    await page.getByRole('button', { name: 'Buka Sesi (Cetak Slip)' }).click()
    await page.getByText('POS System - Aktif').waitFor()
    expect(await blocker.count()).toBe(0)
    expect(await vaultBalance()).toBe(743_000)
    const cashier = await signIn('kasir1', 'kasir123')
    const shift = (await cloud.call('GET', '/sessions/current', undefined, cashier.token)).data
    expect(shift).toMatchObject({ status: 'OPEN', user_id: cashier.id })
    expect(Number(shift.start_amount)).toBe(257_000)
    expect(JSON.parse(shift.start_denoms)).toMatchObject({ '100000': 2, '50000': 1, '1000': 7 })
    await focusOnSearch(page)

    // A scan, unknown and empty-shelf codes, a quantity edit, a product found by name,
    // a line discount and an additional discount.
    await scan(page, '8991001')
    await scan(page, '8993003')
    await scan(page, 'tidak-ada')
    expect(tab!.alerts).toEqual(['Stok produk ini sedang kosong atau sudah habis di rak!', 'Barang tidak ditemukan!'])
    await page.getByTestId('search').fill('')
    await page.keyboard.press('F2')
    await page.getByTestId('edit-field').waitFor()
    await page.keyboard.type('3')
    await page.keyboard.press('Enter')
    await page.keyboard.press('F1')
    await page.keyboard.type('roti')
    await page.getByTestId('suggestions').getByText('Stok: 10').waitFor()
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('Enter')
    await page.keyboard.press('F3')
    await page.getByTestId('edit-field').waitFor()
    await page.keyboard.type('1000')
    await page.keyboard.press('Enter')
    await answerPrompt(page, 'Rp 10.000')
    await page.keyboard.press('Control+d')
    expect(await cartRows(page)).toEqual([
      ['RC-01 Roti Coklat', '1 x Rp 25.000 ✏️', '-Rp 1.000 🏷️', 'Rp 24.000 ✕'],
      ['8991001 Kopi Susu', '3 x Rp 12.345 ✏️', '- 🏷️', 'Rp 37.035 ✕'],
    ])
    expect(await summary(page)).toEqual([
      'Subtotal Rp 62.035',
      'Diskon Item -Rp 1.000',
      'Diskon Tambahan (Ctrl+D) -Rp 10.000',
      'Pajak (Exc 10%) +Rp 5.104',
      'Pembulatan -Rp 39',
      'TOTAL AKHIR Rp 56.100',
    ])

    // F9: exact cash. The service's own list holds what the screen showed.
    await page.keyboard.press('F9')
    const receipt = page.getByTestId('receipt')
    await receipt.waitFor()
    const [first] = await storedOrders()
    expect(first).toMatchObject({ user_id: cashier.id, session_id: shift.id })
    expect(asSold(first!)).toEqual({
      total_amount: 62035,
      tax_amount: 5104,
      discount: 11000,
      final_amount: 56100,
      payment_method: 'Cash',
      amount_paid: 56100,
      change_amount: 0,
      items: [
        { product_id: product['Roti Coklat']!.id, product_name: 'Roti Coklat', quantity: 1, price: 25000, discount: 1000, total: 24000 },
        { product_id: product['Kopi Susu']!.id, product_name: 'Kopi Susu', quantity: 3, price: 12345, discount: 0, total: 37035 },
      ],
    })
    const text = (await receipt.innerText()).replace(/\s+/g, ' ')
    for (const part of ['Toko Nusa', '3 x Rp 12.345 Rp 37.035', 'Diskon: -Rp 1.000', 'Pajak (Exc) +Rp 5.104',
      'TOTAL Rp 56.100', 'Bayar Rp 56.100', 'Kembalian Rp 0']) {
      expect(text).toContain(part)
    }
    await expect.poll(() => printJobs.map((j) => j.path)).toEqual(['/print/session-open', '/print/receipt', '/drawer/kick'])
    expect(printJobs[1]!.body).toMatchObject({ final_amount: 56100, payment_method: 'Cash' })
    expect(await shelfStock('Kopi Susu')).toBe(2)
    expect(await shelfStock('Roti Coklat')).toBe(9)
    await page.keyboard.press('Escape')
    await receipt.waitFor({ state: 'detached' })

    // F10: cash with change, then QRIS.
    await scan(page, '8992002')
    await page.keyboard.press('F10')
    await page.getByText('Payment Process').waitFor()
    expect(await page.getByTestId('payment-total').textContent()).toBe('Rp 5.500')
    await page.keyboard.type('10000')
    expect(await page.getByTestId('payment-change').textContent()).toContain('Rp 4.500')
    await page.keyboard.press('Enter')
    await receipt.waitFor()
    expect((await receipt.innerText()).replace(/\s+/g, ' ')).toContain('Kembalian Rp 4.500')
    await page.keyboard.press('Escape')
    await receipt.waitFor({ state: 'detached' })
    await scan(page, '8992002')
    await page.keyboard.press('F10')
    await page.getByRole('button', { name: 'QRIS' }).click()
    await page.getByRole('button', { name: 'Confirm Payment' }).click()
    await receipt.waitFor()
    await page.keyboard.press('Escape')
    await receipt.waitFor({ state: 'detached' })

    const orders = await storedOrders() // newest first
    expect(orders).toHaveLength(3)
    const tehBotol = [
      { product_id: product['Teh Botol']!.id, product_name: 'Teh Botol', quantity: 1, price: 5000, discount: 0, total: 5000 },
    ]
    expect(asSold(orders[1]!)).toEqual({
      total_amount: 5000, tax_amount: 500, discount: 0, final_amount: 5500,
      payment_method: 'Cash', amount_paid: 10000, change_amount: 4500, items: tehBotol,
    })
    expect(asSold(orders[0]!)).toEqual({
      total_amount: 5000, tax_amount: 500, discount: 0, final_amount: 5500,
      payment_method: 'QRIS', amount_paid: 5500, change_amount: 0, items: tehBotol,
    })
    expect(await shelfStock('Teh Botol')).toBe(1)
    // Only cash opens the drawer. The page prints after it shows the receipt, so the last job may still be on its way.
    await expect
      .poll(() => printJobs.map((j) => j.path).slice(3))
      .toEqual(['/print/receipt', '/drawer/kick', '/print/receipt'])
    await expect
      .poll(() => page.getByTestId('shift-figures').textContent())
      .toMatch(/Penjualan Tunai Sesi Ini: Rp 61\.600.*Transaksi Sesi Ini: Cash 2 \| Non-Cash 1/)

    // Ctrl+L: 318,600 expected, 318,000 counted.
    await page.keyboard.press('Control+l')
    await page.getByRole('dialog').getByText('Hitung rincian fisik uang di laci untuk rekonsiliasi').waitFor()
    expect(await page.getByTestId('start-amount').textContent()).toBe('Rp 257.000')
    expect(await page.getByTestId('cash-sales').textContent()).toBe('Rp 61.600')
    expect(await page.getByTestId('expected').textContent()).toBe('Rp 318.600')
    await page.locator('#denom-0').fill('3')
    await page.locator('#denom-3').fill('1')
    await page.locator('#denom-6').fill('8')
    expect(await page.getByTestId('difference').textContent()).toContain('Selisih: -Rp 600')
    const closing = page.waitForResponse((r) => r.url().endsWith('/sessions/close') && r.request().method() === 'POST')
    await page.getByRole('button', { name: 'Tutup Sesi (Setor ke Brankas)' }).click()
    const closed = await (await closing).json()
    expect(closed).toMatchObject({ id: shift.id, status: 'CLOSED' })
    const figures = [closed.end_amount_calculated, closed.end_amount_physical, closed.difference]
    expect(figures.map(Number)).toEqual([318_600, 318_000, -600])
    expect(JSON.parse(closed.end_denoms)).toMatchObject({ '100000': 3, '10000': 1, '1000': 8 })
    await blocker.waitFor()
    await page.getByText('POS System - Standby').waitFor()
    expect(await vaultBalance()).toBe(743_000 + 318_000)
    await expect.poll(() => printJobs.at(-1)?.path).toBe('/print/session-close')
    expect(printJobs.at(-1)!.body).toMatchObject({ expected: 318_600, physical: 318_000, difference: -600 })
    expect((await cloud.call('GET', '/sessions/current', undefined, cashier.token)).data).toEqual({})
    expect(tab!.alerts).toHaveLength(2)
  }, LONG)

  it('stores one order for a double F9 and for a replayed key, and keeps the cart when another till took the stock', async () => {
    const cashier = await signIn('kasir2', 'kasir123')
    const start = { start_amount: 100_000, start_denoms: counted({ '100000': 1 }) }
    const opened = await cloud.call('POST', '/sessions/open', start, cashier.token)
    expect(opened.status).toBe(201)
    const page = await openTill('kasir2')
    await page.getByText('POS System - Aktif').waitFor()
    await focusOnSearch(page)
    const sent = recordSales(page)
    const before = (await storedOrders()).length

    // The first answer is held back while F9 is pressed again and the payment dialog is tried.
    let release!: () => void
    const held = new Promise<void>((resolve) => (release = resolve))
    await tab!.context.route(`${CLOUD_URL}/orders`, async (route) => {
      if (route.request().method() === 'POST') await held
      await route.fallback()
    })
    await scan(page, 'RC-01')
    await page.keyboard.press('F9')
    await expect.poll(() => sent.length).toBe(1)
    await page.keyboard.press('F9')
    await page.keyboard.press('F10')
    expect(await page.getByText('Payment Process').count()).toBe(0)
    release()
    await page.getByTestId('receipt').waitFor()
    expect(sent).toHaveLength(1)
    expect(sent[0]!.key).toMatch(UUID)
    const orders = await storedOrders()
    expect(orders).toHaveLength(before + 1)
    expect(await shelfStock('Roti Coklat')).toBe(8)

    // The same request with the same key, straight to the service: the first answer, nothing new stored.
    const replay = await fetch(`${cloud.origin}/api/orders`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${cashier.token}`, 'Idempotency-Key': sent[0]!.key! },
      body: JSON.stringify(sent[0]!.body),
    })
    expect(replay.status).toBe(201)
    expect((await replay.json()).id).toBe(orders[0]!.id)
    expect(await storedOrders()).toHaveLength(before + 1)
    expect(await shelfStock('Roti Coklat')).toBe(8)
    await page.keyboard.press('Escape')
    await page.getByTestId('receipt').waitFor({ state: 'detached' })

    // Both bottles of water go into the cart; another till sells one meanwhile.
    await scan(page, '8994004')
    await scan(page, '8994004')
    expect((await cartRows(page))[0]![1]).toBe('2 x Rp 3.000 ✏️')
    const other = await signIn('kasir3', 'kasir123')
    const empty = { start_amount: 0, start_denoms: counted({}) }
    expect((await cloud.call('POST', '/sessions/open', empty, other.token)).status).toBe(201)
    const elsewhere = await cloud.call('POST', '/orders', {
      total_amount: 3000, tax_amount: 300, discount: 0, final_amount: 3300,
      payment_method: 'Cash', amount_paid: 3300, change_amount: 0,
      items: [
        { product_id: product['Air Mineral']!.id, product_name: 'Air Mineral', quantity: 1, price: 3000, discount: 0, total: 3000 },
      ],
    }, other.token)
    expect(elsewhere.status).toBe(201)

    await page.keyboard.press('F9')
    await expect.poll(() => tab!.alerts.length).toBe(1)
    expect(tab!.alerts).toEqual(['Gagal memproses transaksi.\nStok Air Mineral di rak tidak mencukupi'])
    expect(await page.getByTestId('receipt').count()).toBe(0)
    expect((await cartRows(page))[0]![1]).toBe('2 x Rp 3.000 ✏️')
    expect(await storedOrders()).toHaveLength(before + 2)
    expect(await shelfStock('Air Mineral')).toBe(1)
  }, LONG)
})
