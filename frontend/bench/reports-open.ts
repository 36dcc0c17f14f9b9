// Benchmark (not a test): the reports centre over a large store, 5,000
// products and 50,000 orders across a year, served by the fake cloud.
// Measures opening the screen and a few filter and tab changes, each until
// the page shows the result. Run after "npm run build":
//   npx vite-node bench/reports-open.ts
import { launchChromium, openTab } from '../e2e/support/browser'
import { FakeCloud } from '../e2e/support/fakeCloud'
import { answerReports } from '../e2e/support/fakeReports'
import { servePage } from '../e2e/support/server'

const PRODUCTS = 5_000
const ORDERS = 50_000
const DAYS = 365

function pad(n: number): string {
  return String(n).padStart(2, '0')
}

function dayText(daysAgo: number): string {
  const at = new Date(Date.now() - daysAgo * 86_400_000)
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`
}

function makeData() {
  const users = [
    { id: 11, username: 'kasir1', role: 'kasir' },
    { id: 14, username: 'kasir2', role: 'kasir' },
  ]
  const products = Array.from({ length: PRODUCTS }, (_, i) => ({
    id: i + 1,
    name: `Produk ${i + 1}`,
    barcode: String(8990000000000 + i),
    cost_price: 1000 + (i % 50) * 100,
    shelf_stock: i % 23,
    warehouse_stock: i % 7,
  }))
  const orders = Array.from({ length: ORDERS }, (_, i) => {
    const id = ORDERS - i
    const daysAgo = Math.floor((i * DAYS) / ORDERS)
    const items = [0, 1, 2].map((k) => {
      const productId = ((id * 7 + k * 131) % PRODUCTS) + 1
      return { product_id: productId, product_name: `Produk ${productId}`, price: 5000, quantity: 1 + k, total: 5000 * (1 + k) }
    })
    const user = users[id % 2]!
    return {
      id,
      user_id: user.id,
      user: { id: user.id, username: user.username },
      created_at: `${dayText(daysAgo)}T10:${pad(id % 60)}:00+07:00`,
      payment_method: 'Cash',
      total_amount: 30000,
      discount: 0,
      tax_amount: 3000,
      final_amount: 33000,
      items,
    }
  })
  return { users, products, orders }
}

async function main(): Promise<void> {
  const server = await servePage()
  const chromium = await launchChromium()
  try {
    const tab = await openTab(chromium)
    const cloud = new FakeCloud()
    await cloud.attach(tab.context)
    answerReports(cloud, makeData())
    const { token, user, tenant } = cloud.issueToken('toko-utama', 'admin1')
    const { page } = tab
    await page.goto(server.origin + '/register')
    await page.evaluate(
      ([t, u, n]) => {
        localStorage.setItem('auth_token', t!)
        localStorage.setItem('user', u!)
        localStorage.setItem('tenant', n!)
      },
      [token, JSON.stringify(user), JSON.stringify(tenant)],
    )

    const count = page.locator('.card-title .badge')
    async function timed(label: string, act: () => Promise<unknown>, shown: () => Promise<boolean>): Promise<void> {
      const start = performance.now()
      await act()
      while (!(await shown())) await new Promise((resolve) => setTimeout(resolve, 5))
      console.log(`${label}: ${(performance.now() - start).toFixed(0)} ms`)
    }

    await timed(
      'open the reports centre (today)',
      () => page.goto(server.origin + '/reports'),
      async () => /Transaksi$/.test((await count.textContent({ timeout: 60_000 })) ?? ''),
    )
    console.log('  sales today:', await count.textContent())
    const fetches = await page.evaluate(() =>
      performance
        .getEntriesByType('resource')
        .filter((entry) => /\/(orders|products)$/.test(entry.name))
        .map((entry) => `${entry.name.replace(/.*\//, '/')} ${entry.duration.toFixed(0)} ms`),
    )
    console.log('  of which the fake cloud answered:', fetches.join(', '))
    const from = page.locator('input[name=from]')
    await timed(
      'filter: from 7 days ago',
      () => from.fill(dayText(7)),
      async () => (await count.textContent()) !== (await page.evaluate(() => '')) && (await page.locator('.sale-id').count()) > 200,
    )
    console.log('  sales shown:', await count.textContent())
    await timed(
      'filter: cashier kasir2',
      () => page.locator('select[name=cashier]').selectOption({ label: 'kasir2' }),
      async () => ((await count.textContent()) ?? '').length > 0,
    )
    // Measured inside the page: from the click until the next frame has painted.
    async function tabInPage(value: string): Promise<void> {
      const ms = await page.evaluate(async (tabValue) => {
        const start = performance.now()
        document.querySelector<HTMLButtonElement>(`[data-tab="${tabValue}"]`)!.click()
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))
        return performance.now() - start
      }, value)
      console.log(`tab ${value} (in page, to the next frame): ${ms.toFixed(0)} ms`)
    }
    for (const value of ['tax-report', 'fast-moving', 'slow-moving', 'critical-stock', 'sales-list']) await tabInPage(value)
    await timed(
      'tab: fast moving over 7 days',
      () => page.locator('[data-tab=fast-moving]').click(),
      async () => (await page.getByText('Produk Terlaris (Fast Moving)').count()) === 1,
    )
    await timed(
      'tab: critical stock',
      () => page.locator('[data-tab=critical-stock]').click(),
      async () => (await page.getByText('Peringatan Stok Kritis').count()) === 1,
    )
    await timed(
      'filter: from date emptied on profit and loss (a whole year)',
      async () => {
        await page.locator('[data-tab=profit-loss]').click()
        await from.fill('')
      },
      async () => (await page.locator('.figures').count()) === 1,
    )
  } finally {
    await chromium.close()
    await server.close()
  }
}

await main()
