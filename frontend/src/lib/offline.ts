// Rules for selling while the cloud service cannot be reached, kept apart
// from the screens so they can be tested as tables.
import axios from 'axios'
import { toNumber } from './format'

/** The request got no answer at all: network failure, refused connection, time-out. */
export function noAnswer(failure: unknown): boolean {
  return axios.isAxiosError(failure) && !failure.response && failure.code !== axios.AxiosError.ERR_CANCELED
}

/**
 * The service is down rather than saying no: no answer, or a 5xx. A sale that
 * fails this way is kept on the computer; any other answer (a 4xx) is the
 * service's verdict and is shown to the cashier instead.
 */
export function serviceUnreachable(failure: unknown): boolean {
  if (noAnswer(failure)) return true
  return axios.isAxiosError(failure) && (failure.response?.status ?? 0) >= 500
}

/**
 * The order number printed for a sale kept on this computer: it has no cloud
 * id yet, so it is named after its idempotency key, which the refused-sales
 * list shows too.
 */
export function localReceiptNumber(idempotencyKey: string): string {
  return 'LOKAL-' + idempotencyKey.replace(/-/g, '').slice(0, 8).toUpperCase()
}

interface ShelfProduct {
  id: unknown
  shelf_stock?: unknown
}

interface SoldLine {
  product_id: unknown
  quantity: unknown
}

/**
 * The product list with the sold units taken off the shelf figures, never
 * below zero. A new list of new records: the old one may still be shown.
 */
export function shelfAfterSale<P extends ShelfProduct>(products: readonly P[], items: readonly SoldLine[]): P[] {
  const sold = new Map<unknown, number>()
  for (const item of items) {
    if (item.product_id === null || item.product_id === undefined) continue
    sold.set(item.product_id, (sold.get(item.product_id) ?? 0) + toNumber(item.quantity))
  }
  return products.map((product) => {
    const units = sold.get(product.id)
    if (!units) return product
    return { ...product, shelf_stock: Math.max(0, toNumber(product.shelf_stock) - units) }
  })
}

/** Where a screen keeps the last good answer of one read. */
export interface Snapshot<T> {
  get(): Promise<T | undefined>
  put(value: T): Promise<void>
}

/**
 * Reads from the service and keeps the answer; when the service cannot be
 * reached, the kept answer instead. Any other failure, or nothing kept,
 * rejects with the read's own failure. Keeping is best effort: a full or
 * broken store must not fail a read that succeeded.
 */
export async function readThrough<T>(read: () => Promise<T>, snapshot: Snapshot<T>): Promise<{ value: T; kept: boolean }> {
  let value: T
  try {
    value = await read()
  } catch (failure) {
    if (!serviceUnreachable(failure)) throw failure
    const kept = await snapshot.get().catch(() => undefined)
    if (kept === undefined) throw failure
    return { value: kept, kept: true }
  }
  keepCopy(snapshot, value)
  return { value, kept: false }
}

/** Keeps `value` without waiting: the screen needs the answer, not the write; a failed write is logged. */
export function keepCopy<T>(snapshot: Snapshot<T>, value: T): void {
  snapshot.put(value).catch((failure) => console.error('Gagal menyimpan data offline:', failure))
}

/**
 * A product list read from the service, with the units of the sales still
 * waiting on this computer taken off (the service has not counted them yet).
 * Sales no longer waiting, sent or refused, leave `kept`.
 */
export function shelfAfterWaitingSales<P extends ShelfProduct>(
  products: readonly P[],
  kept: Map<string, readonly SoldLine[]>,
  waiting: ReadonlySet<string>,
): P[] {
  let result = [...products]
  for (const [key, items] of kept) {
    if (waiting.has(key)) result = shelfAfterSale(result, items)
    else kept.delete(key)
  }
  return result
}
