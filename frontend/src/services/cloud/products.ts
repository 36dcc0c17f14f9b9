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
