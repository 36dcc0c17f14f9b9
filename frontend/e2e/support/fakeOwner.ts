// The store owner's part of the fake cloud: a catalogue that behaves like the
// service (relative stock moves, edits refused once the record changed),
// the dashboard figures, the setup call and the multipart product import.
import type { BrowserContext, Request as PwRequest, Route } from 'playwright-core'
import { CLOUD_URL, type FakeCloud } from './fakeCloud'

export interface FakeProduct {
  id: number
  barcode: string
  name: string
  cost_price: number
  selling_price: number
  shelf_stock: number
  warehouse_stock: number
  created_at: string
  updated_at: string
}

export interface ImportCall {
  key: string | undefined
  contentType: string | undefined
  fileName: string
  bytes: Buffer
}

export const STALE = 'Data produk sudah berubah, muat ulang halaman'

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, OPTIONS',
  'Access-Control-Allow-Headers': 'Content-Type, Accept, Authorization, Idempotency-Key',
}

export class FakeOwner {
  products: FakeProduct[] = []
  stats: [number, unknown] = [200, { sales: 0, monthly_sales: 0 }]
  vault: [number, unknown] = [200, { balance: 0 }]
  /** When set, GET /products answers this instead of the list. */
  listFailure: [number, unknown] | null = null
  setupAnswer: [number, unknown] = [200, { message: 'ok' }]
  /** What POST /products/import answers; 'no-answer' drops the connection. */
  importAnswer: [number, unknown] | 'no-answer' = [200, { imported: 0, skipped: 0, message: '' }]
  readonly imports: ImportCall[] = []
  private version = 0
  private nextId = 1

  constructor(private readonly cloud: FakeCloud) {
    cloud.on('GET', '/orders/stats', () => this.stats)
    cloud.on('GET', '/vault', () => this.vault)
    cloud.on('GET', '/products', () => this.listFailure ?? [200, this.products])
    cloud.on('POST', '/products', ({ body }) => {
      if (this.products.some((p) => p.barcode === body?.barcode && body?.barcode)) {
        return [409, { message: 'Barcode sudah dipakai produk lain' }]
      }
      const product = this.add({
        barcode: String(body?.barcode ?? ''),
        name: String(body?.name ?? ''),
        cost_price: Number(body?.cost_price),
        selling_price: Number(body?.selling_price),
        shelf_stock: Number(body?.shelf_stock),
        warehouse_stock: Number(body?.warehouse_stock),
      })
      return [201, product]
    })
    cloud.on('PUT', /^\/products\/(\d+)$/, ({ match, body }) => {
      const product = this.find(match[1])
      if (!product) return [404, { message: 'Produk tidak ditemukan' }]
      if (body?.updated_at !== undefined && body.updated_at !== product.updated_at) return [409, { message: STALE }]
      Object.assign(product, {
        name: body?.name,
        barcode: body?.barcode,
        cost_price: body?.cost_price,
        selling_price: body?.selling_price,
        shelf_stock: body?.shelf_stock,
        warehouse_stock: body?.warehouse_stock,
      })
      this.touch(product)
      return [200, product]
    })
    cloud.on('DELETE', /^\/products\/(\d+)$/, ({ match }) => {
      const product = this.find(match[1])
      if (!product) return [404, { message: 'Produk tidak ditemukan' }]
      this.products = this.products.filter((p) => p !== product)
      return [200, { message: 'Produk dihapus' }]
    })
    cloud.on('POST', /^\/products\/(\d+)\/stock-moves$/, ({ match, body }) => {
      const product = this.find(match[1])
      if (!product) return [404, { message: 'Produk tidak ditemukan' }]
      const quantity = body?.quantity
      if (typeof quantity !== 'number' || !Number.isInteger(quantity) || quantity < 1) {
        return [422, { message: 'Jumlah mutasi minimal 1' }]
      }
      if (body?.direction === 'G->R') {
        if (product.warehouse_stock < quantity) return [409, { message: 'Stok gudang tidak mencukupi!' }]
        product.warehouse_stock -= quantity
        product.shelf_stock += quantity
      } else if (body?.direction === 'R->G') {
        if (product.shelf_stock < quantity) return [409, { message: 'Stok rak tidak mencukupi!' }]
        product.shelf_stock -= quantity
        product.warehouse_stock += quantity
      } else if (body?.direction === 'SUP->G') {
        product.warehouse_stock += quantity
      } else {
        return [422, { message: 'Arah mutasi harus G->R, R->G atau SUP->G' }]
      }
      this.touch(product)
      return [200, product]
    })
    cloud.on('POST', '/settings/setup', ({ body, session }) => {
      if (this.setupAnswer[0] === 200) {
        const tenant = cloud.stores[session.storeId]!.tenant
        tenant.name = String(body?.store_name)
        tenant.address = String(body?.store_address)
        tenant.phone = String(body?.store_phone)
      }
      return this.setupAnswer
    })
  }

  /** The import is multipart, which the fake's JSON core cannot read: its own route, added after the fake's. */
  async attach(context: BrowserContext): Promise<void> {
    await context.route(`${CLOUD_URL}/products/import`, (route) => this.importRoute(route))
  }

  add(fields: Omit<FakeProduct, 'id' | 'created_at' | 'updated_at'>): FakeProduct {
    const stamp = this.stamp()
    const product = { id: this.nextId++, ...fields, created_at: stamp, updated_at: stamp }
    this.products.push(product)
    return product
  }

  /** A sale at a till: stock leaves the shelf and the record changes. */
  sell(id: number, quantity: number): void {
    const product = this.find(String(id))!
    product.shelf_stock -= quantity
    this.touch(product)
  }

  find(id: string | undefined): FakeProduct | undefined {
    return this.products.find((p) => String(p.id) === id)
  }

  private touch(product: FakeProduct): void {
    product.updated_at = this.stamp()
  }

  private stamp(): string {
    const n = this.version++
    return `2025-01-31T17:${String(Math.floor(n / 60)).padStart(2, '0')}:${String(n % 60).padStart(2, '0')}+07:00`
  }

  private async importRoute(route: Route): Promise<void> {
    const request = route.request()
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS })
    this.imports.push(readImport(request))
    if (this.importAnswer === 'no-answer') return route.abort('connectionrefused')
    const [status, body] = this.importAnswer
    return route.fulfill({ status, headers: CORS, contentType: 'application/json', body: JSON.stringify(body) })
  }
}

function readImport(request: PwRequest): ImportCall {
  const headers = request.headers()
  const contentType = headers['content-type']
  const boundary = /boundary=(.+)$/.exec(contentType ?? '')?.[1] ?? ''
  const raw = request.postDataBuffer() ?? Buffer.alloc(0)
  const delimiter = Buffer.from(`--${boundary}`)
  let fileName = ''
  let bytes = Buffer.alloc(0)
  for (let start = raw.indexOf(delimiter); start >= 0; ) {
    const next = raw.indexOf(delimiter, start + delimiter.length)
    if (next < 0) break
    const part = raw.subarray(start + delimiter.length + 2, next - 2) // past "\r\n", before "\r\n--"
    const headEnd = part.indexOf('\r\n\r\n')
    const head = part.subarray(0, headEnd).toString('latin1')
    if (/name="file"/.test(head)) {
      fileName = /filename="([^"]*)"/.exec(head)?.[1] ?? ''
      bytes = Buffer.from(part.subarray(headEnd + 4))
    }
    start = next
  }
  return { key: headers['idempotency-key'], contentType, fileName, bytes }
}
