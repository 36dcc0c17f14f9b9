// The product screen with 5,000 products: time from opening /products until
// every row stands, and from a list reload (after a change) until the new
// count shows. Aim: under one second each. A measurement, not a test.
//
//   npm run build && npx vite-node bench/products.bench.ts
import { launchChromium, openTab } from '../e2e/support/browser'
import { FakeCloud } from '../e2e/support/fakeCloud'
import { FakeOwner } from '../e2e/support/fakeOwner'
import { servePage } from '../e2e/support/server'

const PRODUCTS = 5000
const ROUNDS = 5

const server = await servePage()
const browser = await launchChromium()
const opened: number[] = []
const reloaded: number[] = []
const splits: object[] = []
try {
  for (let round = 0; round < ROUNDS; round++) {
    const tab = await openTab(browser)
    const cloud = new FakeCloud()
    await cloud.attach(tab.context)
    const owner = new FakeOwner(cloud)
    await owner.attach(tab.context)
    for (let i = 0; i < PRODUCTS; i++) {
      owner.add({
        barcode: String(8990000000000 + i),
        name: `Produk ${String(i).padStart(4, '0')}`,
        cost_price: 1000 + i,
        selling_price: 1500 + i,
        shelf_stock: i % 12,
        warehouse_stock: i % 50,
      })
    }
    const { token, user, tenant } = cloud.issueToken('toko-utama', 'admin1')
    await tab.page.goto(server.origin + '/register')
    await tab.page.evaluate(
      ([t, u, n]) => {
        localStorage.setItem('auth_token', t)
        localStorage.setItem('user', u)
        localStorage.setItem('tenant', n)
      },
      [token, JSON.stringify(user), JSON.stringify(tenant)],
    )

    // Notes the moment every row stands, from inside the page.
    await tab.page.addInitScript((n) => {
      const check = () => {
        if (document.querySelectorAll('tr[data-product]').length === n) (window as any).rowsAt = performance.now()
        else requestAnimationFrame(check)
      }
      requestAnimationFrame(check)
    }, PRODUCTS)
    const start = Date.now()
    await tab.page.goto(server.origin + '/products')
    await tab.page.waitForFunction((n) => document.querySelectorAll('tr[data-product]').length === n, PRODUCTS, { polling: 'raf' })
    opened.push(Date.now() - start)
    const split = await tab.page.evaluate(() => {
      const list = performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/api/products'))
      const entry = list[list.length - 1] as PerformanceResourceTiming
      return { answered: Math.round(entry.responseEnd), rendered: Math.round((window as any).rowsAt - entry.responseEnd) }
    })
    splits.push(split)

    // A stock move from the supplier reloads the whole list.
    const first = tab.page.locator('tr[data-product="1"]')
    await first.getByTitle('Mutasi Stok').click()
    await tab.page.selectOption('select[name=direction]', 'SUP->G')
    const before = Date.now()
    await tab.page.click('[data-dialog=stock-move] button[type=submit]')
    await tab.page.waitForFunction(
      () => document.querySelector('tr[data-product="1"] [data-stock=warehouse]')?.textContent?.trim() === '1',
      undefined,
      { polling: 'raf' },
    )
    reloaded.push(Date.now() - before)
    await tab.context.close()
  }
} finally {
  await browser.close()
  await server.close()
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
console.log(`${PRODUCTS} products, ${ROUNDS} rounds (ms)`)
console.log(`open /products until every row stands: median ${median(opened)}, all ${opened.join(' ')}`)
console.log('in page: list answered (ms after navigation) and rendered (ms after the answer):', JSON.stringify(splits))
console.log(`stock move until the reloaded list shows it: median ${median(reloaded)}, all ${reloaded.join(' ')}`)
