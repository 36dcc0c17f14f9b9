// The stock-move dialog's rules. The service does the move itself (relative
// to the counts it holds); the page checks first against the counts it shows,
// so the common shortage is told without a round trip.
import { toNumber } from './format'

export type StockDirection = 'G->R' | 'R->G' | 'SUP->G'

export const STOCK_DIRECTIONS: { value: StockDirection; label: string }[] = [
  { value: 'G->R', label: 'Gudang ke Rak (Isi Rak)' },
  { value: 'R->G', label: 'Rak ke Gudang' },
  { value: 'SUP->G', label: 'Baru: Supplier ke Gudang' },
]

export interface StockCounts {
  shelf_stock: unknown
  warehouse_stock: unknown
}

/** A move's quantity: a whole number of at least 1, else null (nothing is sent). */
export function moveQuantity(value: unknown): number | null {
  if (value === '' || value === null || value === undefined) return null
  const quantity = typeof value === 'number' ? value : Number(value)
  return Number.isInteger(quantity) && quantity >= 1 ? quantity : null
}

/** The shortage text when the source place holds less than `quantity`, else null. */
export function stockShortage(product: StockCounts, direction: StockDirection, quantity: number): string | null {
  if (direction === 'G->R' && toNumber(product.warehouse_stock) < quantity) return 'Stok gudang tidak mencukupi!'
  if (direction === 'R->G' && toNumber(product.shelf_stock) < quantity) return 'Stok rak tidak mencukupi!'
  return null
}

/** The counts after the move, as numbers. */
export function movedCounts(
  product: StockCounts,
  direction: StockDirection,
  quantity: number,
): { shelf_stock: number; warehouse_stock: number } {
  const shelf = toNumber(product.shelf_stock)
  const warehouse = toNumber(product.warehouse_stock)
  if (direction === 'G->R') return { shelf_stock: shelf + quantity, warehouse_stock: warehouse - quantity }
  if (direction === 'R->G') return { shelf_stock: shelf - quantity, warehouse_stock: warehouse + quantity }
  return { shelf_stock: shelf, warehouse_stock: warehouse + quantity }
}
