import { describe, expect, it, vi } from 'vitest'
import { AxiosError, type InternalAxiosRequestConfig } from 'axios'
import {
  localReceiptNumber,
  noAnswer,
  readThrough,
  serviceUnreachable,
  shelfAfterSale,
  shelfAfterWaitingSales,
  type Snapshot,
} from './offline'

const config = { headers: {} } as InternalAxiosRequestConfig

function answered(status: number): AxiosError {
  const response = { status, statusText: '', data: {}, headers: {}, config }
  return new AxiosError(`Request failed with status code ${status}`, AxiosError.ERR_BAD_RESPONSE, config, {}, response)
}

const FAILURES: [string, unknown, boolean, boolean][] = [
  // label, failure, no answer, kept on the computer
  ['network error', new AxiosError('Network Error', AxiosError.ERR_NETWORK, config, {}), true, true],
  ['time-out', new AxiosError('timeout of 15000ms exceeded', AxiosError.ECONNABORTED, config, {}), true, true],
  ['500', answered(500), false, true],
  ['503', answered(503), false, true],
  ['422 (a sale the service refuses)', answered(422), false, false],
  ['409', answered(409), false, false],
  ['401', answered(401), false, false],
  ['404', answered(404), false, false],
  ['a request cancelled by the page', new AxiosError('canceled', AxiosError.ERR_CANCELED, config), false, false],
  ['not an HTTP failure at all', new Error('bug'), false, false],
]

describe('which failures mean the service is unreachable', () => {
  it.each(FAILURES)('%s', (_, failure, none, unreachable) => {
    expect(noAnswer(failure)).toBe(none)
    expect(serviceUnreachable(failure)).toBe(unreachable)
  })
})

describe('localReceiptNumber', () => {
  it('names the sale after the start of its key, so the receipt and the refused list match', () => {
    expect(localReceiptNumber('3f2a9c1b-77e4-4d2a-9b1c-0123456789ab')).toBe('LOKAL-3F2A9C1B')
  })
})

describe('shelfAfterSale', () => {
  const products = [
    { id: 1, name: 'Kopi', shelf_stock: 5 },
    { id: 2, name: 'Teh', shelf_stock: '2' },
    { id: 3, name: 'Roti', shelf_stock: 10 },
  ]

  it.each([
    ['one line', [{ product_id: 1, quantity: 3 }], [2, '2', 10]],
    ['two lines of the same product add up', [{ product_id: 3, quantity: 1 }, { product_id: 3, quantity: 2 }], [5, '2', 7]],
    ['a decimal text stock', [{ product_id: 2, quantity: 1 }], [5, 1, 10]],
    ['never below zero', [{ product_id: 2, quantity: 9 }], [5, 0, 10]],
    ['a line without a product, or one no longer listed', [{ product_id: null, quantity: 1 }, { product_id: 9, quantity: 1 }], [5, '2', 10]],
  ])('%s', (_, items, shelves) => {
    const after = shelfAfterSale(products, items)
    expect(after.map((p) => p.shelf_stock)).toEqual(shelves)
    expect(after.map((p) => p.name)).toEqual(['Kopi', 'Teh', 'Roti'])
  })

  it('leaves the list it was given as it was', () => {
    shelfAfterSale(products, [{ product_id: 1, quantity: 1 }])
    expect(products[0]!.shelf_stock).toBe(5)
  })
})

describe('shelfAfterWaitingSales', () => {
  const products = [
    { id: 1, shelf_stock: 5 },
    { id: 2, shelf_stock: 5 },
  ]

  it.each([
    ['both still waiting', ['a', 'b'], [2, 4], ['a', 'b']],
    ['one sent (or refused) since: the service counts it, or never will', ['b'], [4, 5], ['b']],
    ['none waiting', [], [5, 5], []],
  ])('%s', (_, waiting, shelves, stillKept) => {
    const kept = new Map([
      ['a', [{ product_id: 1, quantity: 2 }, { product_id: 2, quantity: 1 }]],
      ['b', [{ product_id: 1, quantity: 1 }]],
    ])
    const after = shelfAfterWaitingSales(products, kept, new Set(waiting))
    expect(after.map((p) => p.shelf_stock)).toEqual(shelves)
    expect([...kept.keys()]).toEqual(stillKept)
  })
})

describe('readThrough', () => {
  function memory(initial?: string[]): Snapshot<string[]> & { value?: string[] } {
    const snapshot = {
      value: initial,
      get: async () => snapshot.value,
      put: async (value: string[]) => {
        snapshot.value = value
      },
    }
    return snapshot
  }

  it('keeps every good answer', async () => {
    const snapshot = memory(['lama'])
    expect(await readThrough(async () => ['baru'], snapshot)).toEqual({ value: ['baru'], kept: false })
    expect(snapshot.value).toEqual(['baru'])
  })

  it.each(FAILURES)('after a failure: %s', async (_, failure, __, unreachable) => {
    const snapshot = memory(['lama'])
    const read = readThrough(() => Promise.reject(failure), snapshot)
    if (unreachable) expect(await read).toEqual({ value: ['lama'], kept: true })
    else await expect(read).rejects.toBe(failure)
  })

  it('fails with the read when nothing was kept, or the kept copy cannot be read', async () => {
    const failure = answered(503)
    await expect(readThrough(() => Promise.reject(failure), memory())).rejects.toBe(failure)
    const broken = { get: () => Promise.reject(new Error('quota')), put: async () => {} }
    await expect(readThrough(() => Promise.reject(failure), broken)).rejects.toBe(failure)
  })

  it('answers even when keeping fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const broken = { get: async () => undefined, put: () => Promise.reject(new Error('quota')) }
    expect(await readThrough(async () => ['baru'], broken)).toEqual({ value: ['baru'], kept: false })
    await vi.waitFor(() => expect(error).toHaveBeenCalled())
    error.mockRestore()
  })
})
