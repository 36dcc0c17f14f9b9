import { describe, expect, it } from 'vitest'
import { addToCart, Catalogue, orderBody, selectionAfterRemoval, type CartLine } from './cart'
import { saleTotals } from './money'

const products = [
  { id: 1, name: 'Kopi Susu', barcode: '8991001', selling_price: '12000.00', shelf_stock: 5 },
  { id: 2, name: 'Kopi Hitam', barcode: '8991002', selling_price: 10000, shelf_stock: 0 },
  { id: 3, name: 'Teh Manis', barcode: 'ABC-9', selling_price: 5000, shelf_stock: 2 },
  { id: 4, name: 'Roti 8991001', barcode: '', selling_price: 7000, shelf_stock: 9 },
]
const catalogue = new Catalogue(products)
const ids = (list: { id: unknown }[]) => list.map((p) => p.id)

describe('Catalogue', () => {
  it.each([
    ['one character suggests nothing', 'k', []],
    ['name, any letter case', 'KOPI', [1, 2]],
    ['part of a barcode or of a name, in list order', '8991001', [1, 4]],
    ['blanks around the text', '  teh ', [3]],
    ['nothing matches', 'susu hitam', []],
  ])('suggestions: %s', (_, text, expected) => {
    expect(ids(catalogue.suggestions(text))).toEqual(expected)
  })

  it('stops at ten suggestions', () => {
    const many = new Catalogue(Array.from({ length: 30 }, (_, i) => ({ id: i, name: `Item ${i}` })))
    expect(many.suggestions('item')).toHaveLength(10)
  })

  it.each([
    ['a barcode, letter case aside', 'abc-9', 3],
    ['a whole name', 'teh manis', 3],
    ['part of a name is no match', 'teh', undefined],
  ])('byCodeOrName: %s', (_, text, expected) => {
    expect(catalogue.byCodeOrName(text)?.id).toBe(expected)
  })

  it('byBarcode ignores names and empty barcodes', () => {
    expect(catalogue.byBarcode('8991001')?.id).toBe(1)
    expect(catalogue.byBarcode('roti 8991001')).toBeUndefined()
    expect(catalogue.byBarcode('')).toBeUndefined()
  })
})

describe('addToCart', () => {
  it('puts a new product on top and counts a known one up to the shelf stock', () => {
    const cart: CartLine[] = []
    expect(addToCart(cart, products[2]!)).toBe('added')
    expect(addToCart(cart, products[0]!)).toBe('added')
    expect(addToCart(cart, products[2]!)).toBe('added')
    expect(addToCart(cart, products[2]!)).toBe('no-more-on-shelf')
    expect(cart.map((l) => [l.product_id, l.quantity])).toEqual([[1, 1], [3, 2]])
    expect(cart[0]).toMatchObject({ product_barcode: '8991001', product_name: 'Kopi Susu', price: 12000, discount: 0 })
  })

  it('refuses a product with nothing on the shelf', () => {
    const cart: CartLine[] = []
    expect(addToCart(cart, products[1]!)).toBe('out-of-stock')
    expect(cart).toEqual([])
  })
})

describe('selectionAfterRemoval', () => {
  it.each([
    ['the selected middle line: the next one takes its place', 1, 1, 2, 1],
    ['the selected last line: the new last line', 2, 2, 2, 1],
    ['the only line', 0, 0, 0, -1],
    ['a line above the selection: the selection follows its line', 2, 0, 2, 1],
    ['a line below the selection', 0, 2, 2, 0],
  ])('%s', (_, selection, removed, remaining, expected) => {
    expect(selectionAfterRemoval(selection, removed, remaining)).toBe(expected)
  })
})

describe('orderBody', () => {
  it('carries the totals, the capped line discounts and the payment as numbers', () => {
    const cart: CartLine[] = [
      { product_id: 3, product_barcode: 'ABC-9', product_name: 'Teh Manis', price: 5000, quantity: 2, discount: 1000 },
      { product_id: 'x', product_barcode: '', product_name: 'Lain', price: 1000, quantity: 1, discount: 5000 },
    ]
    const totals = saleTotals(cart, 500, { rate: 10, inclusive: false })
    expect(orderBody(cart, totals, { method: 'Cash', amount: 10000, change: 100 }, undefined)).toEqual({
      user_id: 1,
      total_amount: 11000,
      tax_amount: 850,
      discount: 2500,
      final_amount: 9400,
      items: [
        { product_id: 3, product_name: 'Teh Manis', quantity: 2, price: 5000, discount: 1000, total: 9000 },
        { product_id: null, product_name: 'Lain', quantity: 1, price: 1000, discount: 1000, total: 0 },
      ],
      payment_method: 'Cash',
      amount_paid: 10000,
      change_amount: 100,
    })
  })
})
