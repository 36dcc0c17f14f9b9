// Product calls of the cloud service. Amounts are numbers of rupiah, stock
// counts whole units.
import { cloud } from './client'

export interface Product {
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

/** The store's catalogue, ordered by name. */
export async function listProducts(): Promise<Product[]> {
  return (await cloud.get<Product[]>('/products')).data
}

/** What the product form sends; number fields may hold "" when emptied. */
export interface ProductForm {
  id: number | null
  name: string
  barcode: string
  cost_price: number | string
  selling_price: number | string
  shelf_stock: number | string
  warehouse_stock: number | string
  created_at?: string
  /** The record's version as loaded: an edit of a record changed since is refused (409). */
  updated_at?: string
}

export async function createProduct(form: ProductForm): Promise<void> {
  await cloud.post('/products', form)
}

export async function updateProduct(id: number, form: ProductForm): Promise<void> {
  await cloud.put(`/products/${id}`, form)
}

export async function deleteProduct(id: number): Promise<void> {
  await cloud.delete(`/products/${id}`)
}

/** Moves stock relative to the counts the service holds when the move runs. */
export async function moveStock(id: number, direction: 'G->R' | 'R->G' | 'SUP->G', quantity: number): Promise<Product> {
  return (await cloud.post<Product>(`/products/${id}/stock-moves`, { direction, quantity })).data
}

export interface ImportResult {
  imported?: number
  skipped?: number
  message?: string
  errors?: { row: number; reason: string }[]
}

const IMPORT_TIMEOUT_MS = 60_000

/**
 * Hands the chosen file to the service unchanged. `idempotencyKey` is made
 * once per chosen file, so a repeated send is counted once.
 */
export async function importProducts(file: File, idempotencyKey: string): Promise<ImportResult> {
  const body = new FormData()
  body.append('file', file)
  const { data } = await cloud.post<ImportResult>('/products/import', body, {
    timeout: IMPORT_TIMEOUT_MS,
    headers: { 'Content-Type': 'multipart/form-data', 'Idempotency-Key': idempotencyKey },
  })
  return data ?? {}
}
