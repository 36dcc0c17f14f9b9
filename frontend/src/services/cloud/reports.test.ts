import { afterEach, describe, expect, it } from 'vitest'
import { cloud } from './client'
import { loadDatedLists, loadReportLists } from './reports'
import { fakeHttp } from '@/test/fakeHttp'

const adapter = cloud.defaults.adapter
afterEach(() => {
  cloud.defaults.adapter = adapter
})

const ANSWERS: Record<string, unknown> = {
  '/vault': { balance: 5000 },
  '/vault/transactions': [{ id: 1, user: { username: 'admin1' } }],
  '/cashier-transactions': [{ id: 2, username: 'kasir1' }],
  '/sessions': [{ id: 3, user: { username: 'kasir1' } }],
  '/users': [{ id: 11, username: 'kasir1' }],
  '/orders': [{ id: 4, user: { username: 'kasir1' }, items: [] }],
  '/stock-mutations': [{ id: 5, product: { name: 'Kopi' } }],
  '/products': [{ id: 6, name: 'Kopi' }],
}

function answerLists() {
  const http = fakeHttp((request) => ({ status: 200, data: ANSWERS[request.url.split('?')[0]!] }))
  cloud.defaults.adapter = http.adapter
  return http
}

describe('report lists', () => {
  it('asks for the dated lists of the days and for users, products and the vault whole', async () => {
    const http = answerLists()
    const lists = await loadReportLists({ from: '2025-01-01', to: '2025-01-31' })
    expect(http.seen.map((request) => request.url).sort()).toEqual([
      '/cashier-transactions?from=2025-01-01&to=2025-01-31',
      '/orders?from=2025-01-01&to=2025-01-31',
      '/products',
      '/sessions?from=2025-01-01&to=2025-01-31',
      '/stock-mutations?from=2025-01-01&to=2025-01-31',
      '/users',
      '/vault',
      '/vault/transactions?from=2025-01-01&to=2025-01-31',
    ])
    expect(lists.vault).toEqual({ balance: 5000 })
    expect(lists.vaultLedger[0]!.username).toBe('admin1')
    expect(lists.orders[0]!.username).toBe('kasir1')
    expect(lists.stockMoves[0]!.product_name).toBe('Kopi')
    expect(lists.products).toEqual([{ id: 6, name: 'Kopi' }])
  })

  it('asks every day of a list with open ends, and only the dated lists for other days', async () => {
    const http = answerLists()
    const dated = await loadDatedLists({ from: '', to: '2025-01-31' })
    expect(http.seen.map((request) => request.url).sort()).toEqual([
      '/cashier-transactions?to=2025-01-31',
      '/orders?to=2025-01-31',
      '/sessions?to=2025-01-31',
      '/stock-mutations?to=2025-01-31',
      '/vault/transactions?to=2025-01-31',
    ])
    expect(Object.keys(dated).sort()).toEqual(['drawerLedger', 'orders', 'shifts', 'stockMoves', 'vaultLedger'])
    expect(dated.shifts[0]!.username).toBe('kasir1')

    http.seen.length = 0
    await loadDatedLists({ from: '', to: '' })
    expect(http.seen.map((request) => request.url)).toContain('/orders')
  })

  it('rejects with the first failure, so no list is half-updated', async () => {
    cloud.defaults.adapter = fakeHttp((request) =>
      request.url.startsWith('/orders') ? { status: 500, data: { message: 'Database sedang sibuk' } } : { status: 200, data: [] },
    ).adapter
    await expect(loadReportLists({ from: '2025-01-31', to: '2025-01-31' })).rejects.toThrow('500')
  })
})
