import { describe, expect, it } from 'vitest'
import { movedCounts, moveQuantity, stockShortage, type StockDirection } from './stockMove'

describe('moveQuantity', () => {
  it.each([
    ['one', 1, 1],
    ['a whole number as typed text', '12', 12],
    ['zero', 0, null],
    ['negative', -2, null],
    ['a fraction', 1.5, null],
    ['a fraction as text', '2.5', null],
    ['an emptied field', '', null],
    ['text', 'abc', null],
    ['missing', undefined, null],
  ] as const)('%s', (_, value, expected) => {
    expect(moveQuantity(value)).toBe(expected)
  })
})

describe('stock move rule', () => {
  const product = { shelf_stock: 5, warehouse_stock: '10' } // counts may arrive as text
  it.each<[string, StockDirection, number, string | null, number, number]>([
    ['warehouse to shelf, exactly the whole stock', 'G->R', 10, null, 15, 0],
    ['warehouse to shelf, one too many', 'G->R', 11, 'Stok gudang tidak mencukupi!', 16, -1],
    ['shelf to warehouse, the whole shelf', 'R->G', 5, null, 0, 15],
    ['shelf to warehouse, too many', 'R->G', 6, 'Stok rak tidak mencukupi!', -1, 16],
    ['from the supplier, no check and the shelf unchanged', 'SUP->G', 1000, null, 5, 1010],
  ])('%s', (_, direction, quantity, shortage, shelf, warehouse) => {
    expect(stockShortage(product, direction, quantity)).toBe(shortage)
    expect(movedCounts(product, direction, quantity)).toEqual({ shelf_stock: shelf, warehouse_stock: warehouse })
  })
})
