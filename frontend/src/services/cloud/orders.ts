// Sale calls of the cloud service.
import { cloud } from './client'

export interface OrderLine {
  product_id: number | null
  product_name: string
  quantity: number
  price: number
  discount: number
  total: number
}

/** A checkout as the point-of-sale screen sends it. */
export interface OrderBody {
  user_id: number
  total_amount: number
  tax_amount: number
  discount: number
  final_amount: number
  items: OrderLine[]
  payment_method: string
  amount_paid: number
  change_amount: number
  /** Time of sale (RFC 3339); the desktop window sends it so a sale sent late keeps its time. */
  sold_at?: string
}

/**
 * Stores a sale. The key names the sale, not the request: the service answers
 * a repeated key with the order it stored the first time, so a retry after a
 * time-out never records the sale twice. `timeoutMs` 0 waits as long as the
 * connection lasts.
 */
export async function createOrder(
  body: OrderBody,
  idempotencyKey: string,
  timeoutMs = 0,
): Promise<{ id?: unknown }> {
  const { data } = await cloud.post<{ id?: unknown } | null>('/orders', body, {
    headers: { 'Idempotency-Key': idempotencyKey },
    timeout: timeoutMs,
  })
  return data ?? {}
}

export interface OrderStats {
  cash_count?: number
  non_cash_count?: number
  sales?: number
  monthly_sales?: number
}

/** Sales figures, narrowed to one cashier and one shift when given. */
export async function getOrderStats(query: { user_id?: number; session_id?: number } = {}): Promise<OrderStats> {
  const { data } = await cloud.get<OrderStats | null>('/orders/stats', { params: query })
  return data ?? {}
}
