import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useAuthStore } from './auth'
import { POLL_MS, useOutboxStore } from './outbox'

const health = vi.hoisted(() => ({ answers: vi.fn() }))
vi.mock('@/services/cloud/health', () => ({ serviceAnswers: health.answers }))

function entry(key: string, userId: number, state: 'pending' | 'refused') {
  return {
    idempotency_key: key, user_id: userId, user_name: `user${userId}`, sold_at: '2026-12-15T10:00:00.000Z',
    queued_at: '2026-12-15T10:00:01.000Z', state, attempts: 1, last_error: state === 'refused' ? 'Stok habis' : '',
    final_amount: 5000,
  }
}

const STATUS = {
  pending: 3,
  refused: 1,
  entries: [entry('a', 11, 'pending'), entry('b', 12, 'pending'), entry('c', 11, 'refused'), entry('d', 11, 'pending')],
}

let host: Record<string, ReturnType<typeof vi.fn>>

beforeEach(() => {
  setActivePinia(createPinia())
  vi.useFakeTimers()
  host = {
    GetOutboxStatus: vi.fn().mockResolvedValue(STATUS),
    RetryOutboxOrder: vi.fn().mockResolvedValue(null),
    DiscardOutboxOrder: vi.fn().mockRejectedValue('transaksi masih menunggu dikirim'),
    SetCloudSession: vi.fn().mockResolvedValue(null),
  }
  health.answers.mockReset().mockResolvedValue(false)
  window.go = { api: { API: host } }
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
  delete window.go
})

describe('the outbox store', () => {
  it('reads at start and on every tick until stopped', async () => {
    const outbox = useOutboxStore()
    outbox.start()
    await vi.advanceTimersByTimeAsync(0)
    expect([outbox.pending, outbox.refused]).toEqual([3, 1])
    expect(outbox.refusedEntries.map((e) => e.idempotency_key)).toEqual(['c'])
    await vi.advanceTimersByTimeAsync(2 * POLL_MS)
    expect(host.GetOutboxStatus).toHaveBeenCalledTimes(3)
    outbox.stop()
    await vi.advanceTimersByTimeAsync(5 * POLL_MS)
    expect(host.GetOutboxStatus).toHaveBeenCalledTimes(3)
  })

  it.each([
    ['the cashier with two waiting (a refused one does not count)', 11, 2],
    ['another cashier', 12, 1],
    ['nobody signed in', undefined, 0],
  ])('counts the waiting sales of %s', async (_, userId, count) => {
    const outbox = useOutboxStore()
    await outbox.refresh()
    expect(outbox.pendingOf(userId)).toBe(count)
  })

  it('keeps the last figures when the host cannot answer', async () => {
    const outbox = useOutboxStore()
    await outbox.refresh()
    host.GetOutboxStatus!.mockRejectedValue('database is locked')
    await outbox.refresh()
    expect([outbox.pending, outbox.refused, outbox.entries.length]).toEqual([3, 1, 4])
  })

  it("passes the host's refusal on and reads the list again after an action", async () => {
    const outbox = useOutboxStore()
    await outbox.retry('c')
    expect(host.RetryOutboxOrder).toHaveBeenCalledWith('c')
    await expect(outbox.discard('a')).rejects.toBe('transaksi masih menunggu dikirim')
    expect(host.GetOutboxStatus).toHaveBeenCalledTimes(2)
  })

  it('does nothing in a browser', async () => {
    delete window.go
    const outbox = useOutboxStore()
    outbox.start()
    await vi.advanceTimersByTimeAsync(2 * POLL_MS)
    expect([outbox.pending, outbox.refused, outbox.entries]).toEqual([0, 0, []])
    expect(console.error).not.toHaveBeenCalled()
  })

  it.each([
    ['sales wait and the service answers: the host stops waiting', 11, true, 1],
    ['sales wait but the service is still away', 11, false, 0],
    ['only other cashiers have sales waiting', 13, true, 0],
  ])('%s', async (_, userId, answers, handOvers) => {
    localStorage.setItem('auth_token', 'token-1')
    localStorage.setItem('user', JSON.stringify({ id: userId, username: 'kasir', role: 'cashier' }))
    health.answers.mockResolvedValue(answers)
    useAuthStore() // hands the stored session over once as it starts
    host.SetCloudSession.mockClear()
    const outbox = useOutboxStore()
    await outbox.refresh()
    await vi.advanceTimersByTimeAsync(0)
    expect(host.SetCloudSession.mock.calls.filter((call) => call[1] === 'token-1')).toHaveLength(handOvers)
    localStorage.clear()
  })
})
