// The cloud service's till side (catalogue, settings, vault, shifts, sales)
// and the desktop program's print bridge, as far as the cashier's screens use
// them. Sales are answered by a route of their own: the fake's handlers see
// neither headers (Idempotency-Key) nor time, and a test must be able to hold
// an answer back or lose it after the sale was stored.
import type { BrowserContext, Route } from 'playwright-core'
import { CLOUD_URL, type FakeCloud } from './fakeCloud'

export interface FakeProduct {
  id: number
  name: string
  barcode: string
  selling_price: number | string
  shelf_stock: number
}

export interface StoredOrder {
  id: number
  key: string | null
  body: Record<string, unknown>
}

export interface FakeShift {
  id: number
  user_id: number
  status: 'OPEN' | 'CLOSED'
  start_amount: number
  start_denoms: string
  cash_sales: number
  cashier_balance?: number
}

export interface PrintJob {
  path: string
  body: Record<string, unknown>
  token: string | undefined
}

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
  'Access-Control-Allow-Headers': 'Content-Type, Accept, Authorization, X-Bridge-Token, Idempotency-Key',
}

export function defaultProducts(): FakeProduct[] {
  // The longer barcode comes first, so a scan of 8991001 finds two suggestions
  // and only the exact match is the scanned product.
  return [
    { id: 5, name: 'Kopi Susu Gula Aren', barcode: '89910011', selling_price: '18000.00', shelf_stock: 4 },
    { id: 1, name: 'Kopi Susu', barcode: '8991001', selling_price: '12345.00', shelf_stock: 5 },
    { id: 2, name: 'Teh Botol', barcode: '8992002', selling_price: 5000, shelf_stock: 2 },
    { id: 3, name: 'Roti Coklat', barcode: 'RC-01', selling_price: 25000, shelf_stock: 10 },
    { id: 4, name: 'Gula Pasir', barcode: '8993003', selling_price: 15000, shelf_stock: 0 },
  ]
}

function json(route: Route, status: number, body: unknown) {
  return route.fulfill({ status, headers: CORS, contentType: 'application/json', body: JSON.stringify(body) })
}

export class FakePos {
  products = defaultProducts()
  settings: Record<string, unknown> | null = {
    store_name: 'Toko Utama',
    store_address: 'Jl. Merdeka 1',
    store_phone: '0812',
    tax_rate: 10,
    tax_type: 'exclusive',
    receipt_text: 'Terima kasih',
    cash_drawer_enabled: true,
    refresh_interval_sec: 30,
    bridge_token: 'jembatan-rahasia',
    bridge_port: 12348,
  }
  vault = 1_000_000
  shift: FakeShift | null = null
  readonly orders: StoredOrder[] = []
  /** Every POST /orders that reached the service, stored or not. */
  readonly orderRequests: { key: string | null; body: Record<string, unknown> }[] = []
  readonly printJobs: PrintJob[] = []
  /** When set, POST /orders waits for it before answering. */
  holdOrders: Promise<void> | null = null
  /** The next POST /orders is stored but its answer is lost. */
  loseNextOrderAnswer = false
  /** The bridge answers print jobs with this failure (500) instead of printing. */
  printerFault: string | null = null
  /** The next POST /orders is refused with this message and refusalStatus. */
  refuseNextOrder: string | null = null
  refusalStatus = 409
  /** POST /orders reaches the fake (and is recorded) but gets no answer: the connection is refused. */
  ordersUnreachable = false
  private nextOrderId = 501
  private nextShiftId = 71

  constructor(private readonly cloud: FakeCloud) {
    cloud.on('GET', '/products', () => [200, this.products])
    cloud.on('GET', '/settings', () => (this.settings ? [200, this.settings] : [500, { message: 'Server error' }]))
    cloud.on('GET', '/vault', () => [200, { balance: this.vault }])
    cloud.on('GET', '/sessions/current', () => [200, this.shift ?? {}])
    cloud.on('GET', '/orders/stats', () => {
      const mine = this.orders.filter((o) => this.shift && o.body.session_id === this.shift.id)
      const cash = mine.filter((o) => o.body.payment_method === 'Cash').length
      return [200, { sales: 0, monthly_sales: 0, cash_count: cash, non_cash_count: mine.length - cash }]
    })
    cloud.on('POST', '/sessions/open', ({ body, session }) => {
      if (this.shift) return [409, { message: 'Sesi kasir Anda masih terbuka' }]
      const amount = Number(body?.start_amount)
      if (amount > this.vault) return [422, { message: 'Saldo brankas tidak mencukupi' }]
      this.vault -= amount
      this.shift = {
        id: this.nextShiftId++,
        user_id: session.account.id,
        status: 'OPEN',
        start_amount: amount,
        start_denoms: String(body?.start_denoms),
        cash_sales: 0,
      }
      return [201, this.shift]
    })
    cloud.on('POST', '/sessions/close', ({ body }) => {
      if (!this.shift) return [409, { message: 'Tidak ada sesi kasir yang terbuka' }]
      const physical = Number(body?.end_amount_physical)
      const expected = this.shift.start_amount + this.shift.cash_sales
      const closed = {
        ...this.shift,
        status: 'CLOSED',
        end_amount_calculated: expected.toFixed(2),
        end_amount_physical: physical.toFixed(2),
        difference: (physical - expected).toFixed(2),
        end_denoms: String(body?.end_denoms),
      }
      this.vault += physical
      this.shift = null
      return [200, closed]
    })
  }

  /** Opens a shift as if the cashier had opened it before the page loaded. */
  openShift(startAmount = 200_000): FakeShift {
    this.vault -= startAmount
    this.shift = {
      id: this.nextShiftId++,
      user_id: 11,
      status: 'OPEN',
      start_amount: startAmount,
      start_denoms: '{}',
      cash_sales: 0,
    }
    return this.shift
  }

  async attach(context: BrowserContext): Promise<void> {
    await context.route(`${CLOUD_URL}/orders`, (route) => this.answerOrder(route))
    for (const host of ['127.0.0.1', 'localhost', '[::1]']) {
      await context.route(`http://${host}:12348/**`, (route) => this.answerBridge(route))
    }
  }

  private async answerOrder(route: Route): Promise<void> {
    const request = route.request()
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS })
    if (request.method() !== 'POST') return route.fallback()
    if (!request.headers()['authorization']) return json(route, 401, { message: 'Unauthenticated.' })
    const key = request.headers()['idempotency-key'] ?? null
    const body = request.postDataJSON() as Record<string, unknown>
    this.orderRequests.push({ key, body })
    if (this.ordersUnreachable) return route.abort('connectionrefused')
    if (this.holdOrders) await this.holdOrders
    if (this.refuseNextOrder) {
      const message = this.refuseNextOrder
      this.refuseNextOrder = null
      return json(route, this.refusalStatus, { message })
    }
    const replay = key ? this.orders.find((o) => o.key === key) : undefined
    const order = replay ?? this.store(key, body)
    if (this.loseNextOrderAnswer) {
      this.loseNextOrderAnswer = false
      return route.abort('timedout')
    }
    return json(route, 201, { ...order.body, id: order.id })
  }

  private store(key: string | null, body: Record<string, unknown>): StoredOrder {
    if (!this.shift) throw new Error('a sale without an open shift reached the fake')
    for (const item of body.items as { product_id: number; quantity: number }[]) {
      const product = this.products.find((p) => p.id === item.product_id)!
      product.shelf_stock -= item.quantity
    }
    if (body.payment_method === 'Cash') this.shift.cash_sales += Number(body.final_amount)
    const order = { id: this.nextOrderId++, key, body: { ...body, session_id: this.shift.id } }
    this.orders.push(order)
    return order
  }

  private async answerBridge(route: Route): Promise<void> {
    const request = route.request()
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS })
    const path = new URL(request.url()).pathname
    if (path === '/status') return json(route, 200, { status: 'ok', message: 'Dagamora Local Bridge is running' })
    this.printJobs.push({
      path,
      body: (request.postDataJSON() as Record<string, unknown>) ?? {},
      token: request.headers()['x-bridge-token'],
    })
    if (this.printerFault) return json(route, 500, { error: this.printerFault })
    return route.fulfill({ status: 200, headers: CORS, contentType: 'text/plain', body: 'Success' })
  }

  jobs(path: string): PrintJob[] {
    return this.printJobs.filter((job) => job.path === path)
  }
}
