// The cashier's cart and product look-up, kept apart from the screen so the
// rules can be tested without a browser. The product list is searched in
// memory: a scanner types a code and Enter many times a minute.

import { toNumber } from './format'
import { lineDiscount, lineTotal, type SaleTotals } from './money'

/** The product fields the till relies on. */
export interface TillProduct {
  id: unknown
  name?: unknown
  barcode?: unknown
  selling_price?: unknown
  shelf_stock?: unknown
}

export interface CartLine {
  product_id: unknown
  product_barcode: string
  product_name: string
  /** The product's price when the line was made. */
  price: number
  /** Whole units, at least 1. */
  quantity: number
  /** Rupiah off the whole line, at least 0. */
  discount: number
}

interface Entry<P> {
  product: P
  name: string
  barcode: string
}

/** Products with their look-up keys lower-cased once, in list order. */
export class Catalogue<P extends TillProduct = TillProduct> {
  private readonly entries: Entry<P>[]

  constructor(readonly products: readonly P[]) {
    this.entries = products.map((product) => ({
      product,
      name: String(product.name ?? '').toLowerCase(),
      barcode: String(product.barcode ?? '').toLowerCase(),
    }))
  }

  /** The first ten products whose name or barcode holds the text; none below 2 characters. */
  suggestions(text: string, limit = 10): P[] {
    const needle = text.trim().toLowerCase()
    if (needle.length < 2) return []
    const found: P[] = []
    for (const entry of this.entries) {
      if (entry.name.includes(needle) || entry.barcode.includes(needle)) {
        found.push(entry.product)
        if (found.length === limit) break
      }
    }
    return found
  }

  /** The first product whose barcode equals the text, letter case aside. */
  byBarcode(text: string): P | undefined {
    const needle = text.trim().toLowerCase()
    if (!needle) return undefined
    return this.entries.find((entry) => entry.barcode === needle)?.product
  }

  /** The first product whose barcode or whole name equals the text, letter case aside. */
  byCodeOrName(text: string): P | undefined {
    const needle = text.trim().toLowerCase()
    if (!needle) return undefined
    return this.entries.find((entry) => entry.barcode === needle || entry.name === needle)?.product
  }

  /** Units of the product on the shelf; undefined when it is no longer in the list. */
  shelfStock(productId: unknown): number | undefined {
    const product = this.products.find((p) => p.id === productId)
    return product ? toNumber(product.shelf_stock) : undefined
  }
}

export type AddOutcome = 'added' | 'out-of-stock' | 'no-more-on-shelf'

/**
 * Puts one unit of a product in the cart (a new line goes on top). The cart
 * is changed in place.
 */
export function addToCart(cart: CartLine[], product: TillProduct): AddOutcome {
  const stock = toNumber(product.shelf_stock)
  if (stock <= 0) return 'out-of-stock'
  const line = cart.find((l) => l.product_id === product.id)
  if (line) {
    if (line.quantity >= stock) return 'no-more-on-shelf'
    line.quantity += 1
    return 'added'
  }
  cart.unshift({
    product_id: product.id,
    product_barcode: String(product.barcode ?? ''),
    product_name: String(product.name ?? ''),
    price: toNumber(product.selling_price),
    quantity: 1,
    discount: 0,
  })
  return 'added'
}

/** Where the selection goes when the line at `removed` leaves the cart. */
export function selectionAfterRemoval(selection: number, removed: number, remaining: number): number {
  if (remaining === 0) return -1
  const kept = removed < selection ? selection - 1 : selection
  return Math.min(Math.max(kept, 0), remaining - 1)
}

export interface PaymentTaken {
  method: string
  amount: number
  change: number
}

function finite(value: number): number {
  return Number.isFinite(value) ? value : 0
}

/** The order the cloud service stores for the cart; every amount a number. */
export function orderBody(
  cart: readonly CartLine[],
  totals: SaleTotals,
  payment: PaymentTaken,
  userId: number | undefined,
) {
  return {
    user_id: userId ?? 1,
    total_amount: finite(totals.subtotal),
    tax_amount: finite(totals.tax),
    discount: finite(totals.discount),
    final_amount: finite(totals.finalTotal),
    items: cart.map((line) => {
      const id = Number(line.product_id)
      return {
        product_id: line.product_id === null || line.product_id === '' || !Number.isFinite(id) ? null : id,
        product_name: line.product_name,
        quantity: finite(line.quantity),
        price: finite(line.price),
        discount: finite(lineDiscount(line)),
        total: finite(lineTotal(line)),
      }
    }),
    payment_method: payment.method,
    amount_paid: finite(payment.amount),
    change_amount: finite(payment.change),
  }
}
