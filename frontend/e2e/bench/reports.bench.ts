// The reports centre of a large store on the real cloud service: a store with
// 5,000 products and 50,000 orders over 200 days (with their lines, stock
// movements, drawer and vault entries and 1,000 shifts), beside a small store
// of 50 orders measured in the same run as the reference. Prints medians of
//   open    navigation to /reports until the sales list shows its count
//   from    "Dari Tanggal" moved from today to 6 days earlier, and back
//   cashier one cashier chosen, and "Semua Kasir" again
//   far     "Dari Tanggal" moved to 59 days before today (15,000 orders of
//           the large store)
//   all     "Dari Tanggal" emptied (every order)
// each until the count shows in the page (the first rows are in the same
// patch). The filters are changed once the page has had no request open for
// half a second, as a person looks at the page before changing them. The
// rows are written straight into the database with batched SQL.
//
// Build the service and the page first, then
//   npx vitest run --config e2e/bench/vitest.config.ts e2e/bench/reports.bench.ts
// REPORTS_BENCH_ENGINES=sqlite,postgres picks the engines (PostgreSQL is a
// private server run as the postgres user, so it needs root); REPORTS_BENCH_ROUNDS
// the number of rounds (5); REPORTS_BENCH_WEB_DIR another build of the page to serve.
import { spawnSync } from 'node:child_process'
import { chmodSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { it } from 'vitest'
import type { Browser, Page } from 'playwright-core'
import { launchChromium, openTab } from '../support/browser'
import { startRealCloud, type RealCloud } from '../support/realCloud'

const ROUNDS = Number(process.env.REPORTS_BENCH_ROUNDS ?? 5)
const ENGINES = (process.env.REPORTS_BENCH_ENGINES ?? 'sqlite').split(',')
const CASHIERS = 5
const ZONE = 'Asia/Jakarta'
const OFFSET = 7 * 3600

interface StoreShape {
  slug: string
  products: number
  orders: number
  days: number
}

const LARGE: StoreShape = { slug: 'toko-besar', products: 5000, orders: 50_000, days: 200 }
const SMALL: StoreShape = { slug: 'toko-kecil', products: 50, orders: 50, days: 10 }

function run(command: string, args: string[], input?: string, user?: string): string {
  const [program, argv] = user ? ['runuser', ['-u', user, '--', command, ...args]] : [command, args]
  const result = spawnSync(program, argv, { input, encoding: 'utf8', maxBuffer: 64 << 20 })
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')}: ${result.stderr}${result.stdout}`)
  return result.stdout
}

/** SQL straight into the service's database, through the engine's own client. */
function sql(database: string, text: string): string[] {
  const out = database.startsWith('sqlite:')
    ? run('sqlite3', ['-bail', database.slice('sqlite:'.length)], '.timeout 30000\n' + text)
    : run('psql', [database, '-v', 'ON_ERROR_STOP=1', '-q', '-A', '-t'], text)
  return out.split('\n').filter((line) => line !== '')
}

function one(database: string, query: string): number {
  return Number(sql(database, query + ';\n')[0])
}

interface Postgres {
  url: string
  stop(): void
}

function startPostgres(): Postgres {
  const dir = mkdtempSync(join(tmpdir(), 'dagamora-reports-pg-'))
  chmodSync(dir, 0o755)
  run('chown', ['postgres', dir])
  const bin = '/usr/lib/postgresql/15/bin'
  run(`${bin}/initdb`, ['-D', `${dir}/data`, '-A', 'trust', '-U', 'postgres'], undefined, 'postgres')
  run(`${bin}/pg_ctl`, ['-D', `${dir}/data`, '-o', `-k ${dir} -c listen_addresses='' -c fsync=off`, '-l', `${dir}/pg.log`, '-w', 'start'], undefined, 'postgres')
  run(`${bin}/createdb`, ['-h', dir, '-U', 'postgres', 'bench'])
  return {
    url: `postgresql:///bench?host=${dir}&user=postgres`,
    stop() {
      run(`${bin}/pg_ctl`, ['-D', `${dir}/data`, '-m', 'fast', '-w', 'stop'], undefined, 'postgres')
      rmSync(dir, { recursive: true, force: true })
    },
  }
}

async function ok(answer: Promise<{ status: number; data: any }>): Promise<any> {
  const { status, data } = await answer
  if (status >= 300) throw new Error(`${status}: ${JSON.stringify(data)}`)
  return data
}

interface Store {
  shape: StoreShape
  token: string
  user: object
  tenant: object
  cashiers: number[]
  /** The first second of today in the store's zone. */
  today: number
}

/** The store-local date of an epoch second, yyyy-mm-dd. */
function localDate(epoch: number): string {
  return new Date((epoch + OFFSET) * 1000).toISOString().slice(0, 10)
}

/**
 * Registers the store through the service, then writes its catalogue and
 * history: day d of `days` (the last is today) has orders/days sales of 3
 * lines between 08:00 and 22:00, spread over the cashiers round the clock of
 * ids, each cashier with one closed shift a day; 7 in 10 sales are cash.
 */
async function seed(cloud: RealCloud, shape: StoreShape): Promise<Store> {
  const db = cloud.database
  const signUp = await ok(
    cloud.call('POST', '/register', { store_name: `Toko ${shape.slug}`, store_slug: shape.slug, username: 'pemilik', password: 'rahasia1' }),
  )
  const token: string = signUp.access_token
  await ok(cloud.call('POST', '/settings/setup', { store_name: `Toko ${shape.slug}`, tax_rate: 10 }, token))
  const cashiers: number[] = []
  for (let c = 0; c < CASHIERS; c++) {
    cashiers.push((await ok(cloud.call('POST', '/users', { username: `kasir${c + 1}`, password: 'rahasia1', role: 'kasir' }, token))).id)
  }
  if (cashiers.some((id, c) => id !== cashiers[0]! + c)) throw new Error(`cashier ids not consecutive: ${cashiers}`)
  // Asked before the rows go in: a long write outlasts the client's idle connection.
  const tenantInfo = await ok(cloud.call('GET', '/tenant/info', undefined, token))
  const tenant = one(db, `SELECT id FROM tenants WHERE slug = '${shape.slug}'`)
  const now = Math.floor(Date.now() / 1000)
  const today = Math.floor((now + OFFSET) / 86400) * 86400 - OFFSET
  const day0 = today - (shape.days - 1) * 86400
  const perDay = shape.orders / shape.days
  const step = Math.floor((14 * 3600) / perDay)
  const base = (table: string) => one(db, `SELECT COALESCE(MAX(id), 0) FROM ${table}`)
  const [p0, s0, o0] = [base('products'), base('cashier_sessions'), base('orders')]
  const U = cashiers[0]!
  const P = shape.products
  const C = CASHIERS
  const numbers = (count: number) => `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${count - 1}) `
  const price = (j: string) => `((1000 + ((${j}) % 90) * 500) * 100)`
  const line = (l: number) => `((i * 7 + ${l * 13}) % ${P})`
  const quantity = (l: number) => `(1 + (i + ${l}) % 3)`
  const time = `(${day0} + (i / ${perDay}) * 86400 + 8 * 3600 + (i % ${perDay}) * ${step})`
  const session = `(${s0} + 1 + (i / ${perDay}) * ${C} + i % ${C})`
  const total = [0, 1, 2].map((l) => `${price(line(l))} * ${quantity(l)}`).join(' + ')
  const final = `(t + CASE WHEN i % 2 = 0 THEN t / 10 ELSE 0 END)`
  sql(
    db,
    `BEGIN;
${numbers(P)}INSERT INTO products (tenant_id, barcode, name, cost_price, selling_price, shelf_stock, warehouse_stock, deleted, created_at, updated_at)
SELECT ${tenant}, '899' || (1000000000 + i), 'Barang ' || i, ${price('i')} * 8 / 10, ${price('i')}, i % 60, i % 7, 0, ${day0}, ${day0} FROM n;
${numbers(shape.days * C)}INSERT INTO cashier_sessions (tenant_id, user_id, status, start_time, end_time, start_amount, start_denoms, cash_sales, end_amount_calculated, end_amount_physical, difference, end_denoms)
SELECT ${tenant}, ${U} + i % ${C}, 'CLOSED', ${day0} + (i / ${C}) * 86400 + 7 * 3600, ${day0} + (i / ${C}) * 86400 + 23 * 3600, 10000000, '{}', 0, 10000000, 10000000, 0, '{}' FROM n;
${numbers(shape.orders)}INSERT INTO orders (tenant_id, user_id, session_id, total_amount, tax_amount, discount, final_amount, payment_method, amount_paid, change_amount, status, created_at)
SELECT ${tenant}, ${U} + i % ${C}, ${session}, t, ${final} - t, 0, ${final}, CASE WHEN i % 10 < 7 THEN 'Cash' ELSE 'QRIS' END, ${final}, 0, 'Paid', ${time}
FROM (SELECT i, ${total} AS t FROM n) AS s;
${numbers(shape.orders * 3)}INSERT INTO order_items (tenant_id, order_id, product_id, product_name, quantity, price, discount, total)
SELECT ${tenant}, ${o0} + 1 + i, ${p0} + 1 + j, 'Barang ' || j, q, ${price('j')}, 0, ${price('j')} * q
FROM (SELECT i / 3 AS i, (((i / 3) * 7 + (i % 3) * 13) % ${P}) AS j, (1 + (i / 3 + i % 3) % 3) AS q FROM n) AS s;
${numbers(shape.orders * 3)}INSERT INTO stock_mutations (tenant_id, product_id, type, from_location, to_location, quantity, reference, user_id, created_at)
SELECT ${tenant}, ${p0} + 1 + j, 'SALE', 'RAK', 'CUSTOMER', q, 'ORDER #' || (${o0} + 1 + i), ${U} + i % ${C}, ${time}
FROM (SELECT i / 3 AS i, (((i / 3) * 7 + (i % 3) * 13) % ${P}) AS j, (1 + (i / 3 + i % 3) % 3) AS q FROM n) AS s;
${numbers(shape.orders)}INSERT INTO cashier_transactions (tenant_id, session_id, user_id, type, amount, balance_after, description, order_id, created_at)
SELECT ${tenant}, ${session}, ${U} + i % ${C}, 'SALE', ${final}, ${final}, 'Penjualan ORDER #' || (${o0} + 1 + i), ${o0} + 1 + i, ${time}
FROM (SELECT i, ${total} AS t FROM n) AS s WHERE i % 10 < 7;
${numbers(shape.days * C)}INSERT INTO cashier_transactions (tenant_id, session_id, user_id, type, amount, balance_after, description, order_id, created_at)
SELECT ${tenant}, ${s0} + 1 + i, ${U} + i % ${C}, 'SESSION_START', 10000000, 10000000, 'Modal awal', NULL, ${day0} + (i / ${C}) * 86400 + 7 * 3600 FROM n;
${numbers(shape.days * C * 2)}INSERT INTO vault_transactions (tenant_id, type, amount, balance_after, description, session_id, created_by, created_at)
SELECT ${tenant}, CASE WHEN i % 2 = 0 THEN 'SESSION_START' ELSE 'SESSION_END' END, CASE WHEN i % 2 = 0 THEN -10000000 ELSE 10000000 END,
  100000000, CASE WHEN i % 2 = 0 THEN 'Modal awal sesi kasir' ELSE 'Setoran tutup sesi kasir' END, ${s0} + 1 + i / 2, ${U} + (i / 2) % ${C},
  ${day0} + (i / ${2 * C}) * 86400 + CASE WHEN i % 2 = 0 THEN 7 ELSE 23 END * 3600 FROM n;
COMMIT;
`,
  )
  const stored = one(db, `SELECT COUNT(*) FROM orders WHERE tenant_id = ${tenant}`)
  if (stored !== shape.orders) throw new Error(`${shape.slug}: ${stored} orders stored`)
  return { shape, token, user: signUp.user, tenant: tenantInfo, cashiers, today }
}

/**
 * Waits in the page, frame by frame, until the sales list's count reads
 * `text`; answers performance.now() then (ms since the navigation's start).
 */
async function countShows(page: Page, text: string): Promise<number> {
  const seen = await page.waitForFunction(
    (wanted) => document.querySelector('.card-title .badge')?.textContent?.trim() === wanted && performance.now(),
    text,
    { timeout: 300_000, polling: 'raf' },
  )
  return (await seen.jsonValue()) as number
}

async function open(chromium: Browser, cloud: RealCloud, store: Store): Promise<{ page: Page; ms: number; close(): Promise<void> }> {
  const tab = await openTab(chromium)
  await cloud.attach(tab.context)
  const cdp = await tab.context.newCDPSession(tab.page)
  await cdp.send('Emulation.setTimezoneOverride', { timezoneId: ZONE })
  const { page } = tab
  await page.goto(cloud.origin + '/register')
  await page.evaluate(
    ([token, user, tenant, slug]) => {
      localStorage.setItem('auth_token', token!)
      localStorage.setItem('user', user!)
      localStorage.setItem('tenant', tenant!)
      localStorage.setItem('store_id', slug!)
    },
    [store.token, JSON.stringify(store.user), JSON.stringify(store.tenant), store.shape.slug],
  )
  await page.goto(cloud.origin + '/reports', { waitUntil: 'commit' })
  const ms = await countShows(page, `${store.shape.orders / store.shape.days} Transaksi`)
  return { page, ms, close: () => tab.context.close() }
}

/**
 * Changes one filter control in the page and answers the milliseconds until
 * the count reads `wanted`, measured in the page from the change event.
 */
async function change(page: Page, selector: string, value: string, event: string, wanted: string): Promise<number> {
  return page.evaluate(
    ([selector, value, event, wanted]) =>
      new Promise<number>((resolve, reject) => {
        const control = document.querySelector<HTMLInputElement | HTMLSelectElement>(selector!)!
        const start = performance.now()
        control.value = value!
        control.dispatchEvent(new Event(event!))
        const check = () => {
          if (document.querySelector('.card-title .badge')?.textContent?.trim() === wanted) {
            resolve(performance.now() - start)
          } else if (performance.now() - start > 180_000) {
            reject(new Error(`no "${wanted}" after ${selector} = ${value}`))
          } else {
            // A task after Vue's patch, without the clamping of nested timers.
            const channel = new MessageChannel()
            channel.port1.onmessage = check
            channel.port2.postMessage(0)
          }
        }
        check()
      }),
    [selector, value, event, wanted],
  )
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b)
  const middle = sorted.length >> 1
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2
}

interface Samples {
  open: number[]
  from: number[]
  cashier: number[]
  far: number[]
  all: number[]
}

async function round(chromium: Browser, cloud: RealCloud, store: Store, samples: Samples): Promise<void> {
  const { page, ms, close } = await open(chromium, cloud, store)
  samples.open.push(ms)
  await page.waitForLoadState('networkidle')
  const perDay = store.shape.orders / store.shape.days
  const week = localDate(store.today - 6 * 86400)
  const today = localDate(store.today)
  samples.from.push(await change(page, 'input[name=from]', week, 'input', `${perDay * 7} Transaksi`))
  samples.cashier.push(await change(page, 'select[name=cashier]', String(store.cashiers[1]), 'change', `${(perDay * 7) / CASHIERS} Transaksi`))
  samples.cashier.push(await change(page, 'select[name=cashier]', '0', 'change', `${perDay * 7} Transaksi`))
  samples.from.push(await change(page, 'input[name=from]', today, 'input', `${perDay} Transaksi`))
  const farDays = Math.min(60, store.shape.days)
  samples.far.push(await change(page, 'input[name=from]', localDate(store.today - 59 * 86400), 'input', `${perDay * farDays} Transaksi`))
  samples.all.push(await change(page, 'input[name=from]', '', 'input', `${store.shape.orders} Transaksi`))
  await close()
}

it('reports centre timings, a large store beside a small one', async () => {
  for (const engine of ENGINES) {
    const lines: string[] = []
    const postgres = engine === 'postgres' ? startPostgres() : undefined
    const cloud = await startRealCloud({ database: postgres?.url, webDir: process.env.REPORTS_BENCH_WEB_DIR })
    const chromium = await launchChromium()
    try {
      const started = performance.now()
      const small = await seed(cloud, SMALL)
      const large = await seed(cloud, LARGE)
      lines.push(`${engine}: seeded in ${((performance.now() - started) / 1000).toFixed(1)} s`)
      const samples = new Map<Store, Samples>([
        [small, { open: [], from: [], cashier: [], far: [], all: [] }],
        [large, { open: [], from: [], cashier: [], far: [], all: [] }],
      ])
      await round(chromium, cloud, small, samples.get(small)!) // warm-up, not counted
      for (const s of samples.values()) {
        s.open.length = s.from.length = s.cashier.length = s.far.length = s.all.length = 0
      }
      for (let r = 0; r < ROUNDS; r++) {
        for (const [store, s] of samples) await round(chromium, cloud, store, s)
      }
      for (const [store, s] of samples) {
        const { products, orders } = store.shape
        lines.push(
          `${engine} ${products} products, ${orders} orders: open ${median(s.open).toFixed(0)} ms, ` +
            `from-date change ${median(s.from).toFixed(1)} ms, cashier change ${median(s.cashier).toFixed(1)} ms, ` +
            `60-day change ${median(s.far).toFixed(0)} ms, every day ${median(s.all).toFixed(0)} ms ` +
            `(medians of ${s.open.length}/${s.from.length}/${s.cashier.length}/${s.far.length}/${s.all.length}; ` +
            `open max ${Math.max(...s.open).toFixed(0)} ms, from max ${Math.max(...s.from).toFixed(1)} ms)`,
        )
      }
    } finally {
      console.log(lines.join('\n'))
      await chromium.close()
      await cloud.stop()
      postgres?.stop()
    }
  }
})
