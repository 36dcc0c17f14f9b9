import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { AxiosError, type AxiosAdapter, type InternalAxiosRequestConfig } from 'axios'
import { cloud } from '@/services/cloud/client'
import { useAuthStore } from './auth'
import { printOpenSlip } from '@/services/printing/slips'
import { useShiftStore } from './shift'

vi.mock('@/services/printing/slips', () => ({
  printOpenSlip: vi.fn(async () => {}),
  printCloseSlip: vi.fn(async () => {}),
}))

type Answer = { status: number; data: unknown } | Promise<{ status: number; data: unknown }>

/** Answers each request from the handler, which may hold an answer back. */
function serve(handler: (method: string, url: string, body: unknown) => Answer) {
  const seen: { method: string; url: string; body: unknown }[] = []
  const adapter: AxiosAdapter = async (config: InternalAxiosRequestConfig) => {
    const method = (config.method ?? 'get').toUpperCase()
    const body = typeof config.data === 'string' ? JSON.parse(config.data) : config.data
    seen.push({ method, url: config.url ?? '', body })
    const { status, data } = await handler(method, config.url ?? '', body)
    const response = { status, statusText: '', data, headers: {}, config, request: {} }
    if (status >= 400) throw new AxiosError('failed', AxiosError.ERR_BAD_RESPONSE, config, {}, response)
    return response
  }
  cloud.defaults.adapter = adapter
  return seen
}

const OPEN = { id: 7, start_amount: '200000.00', cash_sales: '35000.00' }

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
  useAuthStore().user = { id: 11, username: 'kasir1', role: 'kasir' }
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => vi.restoreAllMocks())

describe('refresh', () => {
  it.each([
    ['a shift with the drawer balance given', { ...OPEN, cashier_balance: 180000 }, 35000, 180000],
    ['a shift without it: starting cash plus cash sales', OPEN, 35000, 235000],
    ['no shift ({})', {}, 0, 0],
  ])('%s', async (_, current, cashSales, drawer) => {
    serve((_, url) => ({ status: 200, data: url === '/vault' ? { balance: '750000.00' } : current }))
    const shift = useShiftStore()
    await shift.refresh()
    expect(useAuthStore().vaultBalance).toBe(750000)
    expect(useAuthStore().currentSession !== null).toBe('id' in current)
    expect(shift.cashSales).toBe(cashSales)
    expect(shift.drawerBalance).toBe(drawer)
  })

  it('keeps the last known shift when a refresh fails', async () => {
    let up = true
    serve(() => (up ? { status: 200, data: OPEN } : { status: 503, data: {} }))
    const shift = useShiftStore()
    await shift.refresh()
    up = false
    await shift.refresh()
    expect(useAuthStore().currentSession).toMatchObject({ id: 7 })
    expect(shift.drawerBalance).toBe(235000)
  })

  it('drops an answer older than the latest refresh', async () => {
    let releaseFirst!: () => void
    const first = new Promise<void>((resolve) => (releaseFirst = resolve))
    let calls = 0
    serve(async (_, url) => {
      if (url === '/vault') return { status: 200, data: { balance: 0 } }
      // The first read still sees the shift; the second, later one sees it closed.
      if (++calls === 1) {
        await first
        return { status: 200, data: OPEN }
      }
      return { status: 200, data: {} }
    })
    const shift = useShiftStore()
    const older = shift.refresh()
    await shift.refresh()
    releaseFirst()
    await older
    expect(useAuthStore().currentSession).toBeNull()
  })
})

describe('open and close', () => {
  it('sends one open while the first is on its way, and mirrors the new shift', async () => {
    let release!: () => void
    const held = new Promise<void>((resolve) => (release = resolve))
    const seen = serve(async (method, url) => {
      if (method === 'POST') {
        await held
        return { status: 201, data: { id: 9, start_amount: 257000, cash_sales: 0 } }
      }
      if (url === '/vault') return { status: 200, data: { balance: 743000 } }
      return { status: 200, data: { id: 9, start_amount: 257000, cash_sales: 0 } }
    })
    const shift = useShiftStore()
    const first = shift.open(257000, '{}')
    expect(await shift.open(257000, '{}')).toBe(false)
    release()
    expect(await first).toBe(true)
    expect(seen.filter((r) => r.url === '/sessions/open')).toEqual([
      { method: 'POST', url: '/sessions/open', body: { user_id: 11, start_amount: 257000, start_denoms: '{}' } },
    ])
    expect(useAuthStore().currentSession).toMatchObject({ id: 9 })
    expect(shift.drawerBalance).toBe(257000)
    expect(printOpenSlip).toHaveBeenCalledWith({ user_id: 11, username: 'kasir1', amount: 257000, denoms: '{}' })
  })

  it('rejects with the service failure and leaves the shift as it was', async () => {
    serve((method) =>
      method === 'POST' ? { status: 409, data: { message: 'Tidak ada sesi kasir yang terbuka' } } : { status: 200, data: OPEN },
    )
    const shift = useShiftStore()
    await shift.refresh()
    await expect(shift.close(100000, '{}')).rejects.toThrow()
    expect(useAuthStore().currentSession).toMatchObject({ id: 7 })
    expect(shift.busy).toBe(false)
  })
})

describe('refreshStats', () => {
  it('asks for the cashier and the open shift and takes the two counts', async () => {
    const seen = serve((_, url) => ({
      status: 200,
      data: url === '/orders/stats' ? { cash_count: 3, non_cash_count: 1 } : url === '/vault' ? {} : OPEN,
    }))
    const shift = useShiftStore()
    await shift.refresh()
    await shift.refreshStats()
    expect(shift.cashCount).toBe(3)
    expect(shift.nonCashCount).toBe(1)
    expect(seen.at(-1)).toMatchObject({ url: '/orders/stats' })
  })
})
