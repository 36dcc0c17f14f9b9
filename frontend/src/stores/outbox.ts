// What the desktop host's outbox holds, as far as the screens show it: the
// counts in the till's header, the refused sales on the settings screen, and
// the close-shift check. Empty outside the desktop window.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { serviceAnswers } from '@/services/cloud/health'
import { discardOrder, outboxAvailable, outboxStatus, retryOrder, type OutboxEntry } from '@/services/outbox'
import { useAuthStore } from './auth'

/** How often the till's header asks the host while the screen is open. */
export const POLL_MS = 5000

export const useOutboxStore = defineStore('outbox', () => {
  /** Sales waiting to be sent. */
  const pending = ref(0)
  /** Sales the service refused; they wait for an administrator. */
  const refused = ref(0)
  /** Every kept sale, oldest first. */
  const entries = ref<OutboxEntry[]>([])

  const refusedEntries = computed(() => entries.value.filter((entry) => entry.state === 'refused'))

  let timer: ReturnType<typeof setInterval> | undefined
  let probing = false

  /** Reads the host's outbox; a failure keeps the last known figures. */
  async function refresh(): Promise<void> {
    if (!outboxAvailable()) return
    try {
      const status = await outboxStatus()
      pending.value = status.pending
      refused.value = status.refused
      entries.value = status.entries
    } catch (failure) {
      console.error('Gagal membaca antrean transaksi:', failure)
      return
    }
    void nudgeWhenServiceIsBack()
  }

  /**
   * The host waits up to a minute between tries while the service is away.
   * Once the service answers again, handing the session over anew ends that
   * wait, so the cashier's kept sales leave within a poll, not a minute.
   */
  async function nudgeWhenServiceIsBack(): Promise<void> {
    const auth = useAuthStore()
    if (probing || pendingOf(auth.user?.id) === 0) return
    probing = true
    try {
      if (await serviceAnswers()) auth.announceSession()
    } finally {
      probing = false
    }
  }

  /** Reads now and every `periodMs` until stop(). */
  function start(periodMs = POLL_MS): void {
    stop()
    if (!outboxAvailable()) return
    void refresh()
    timer = setInterval(() => void refresh(), periodMs)
  }

  function stop(): void {
    clearInterval(timer)
    timer = undefined
  }

  /** Sales of this user still waiting to be sent. */
  function pendingOf(userId: number | undefined): number {
    return entries.value.filter((entry) => entry.state === 'pending' && entry.user_id === userId).length
  }

  /** Rejects with the host's text; the list is read again either way. */
  async function retry(idempotencyKey: string): Promise<void> {
    try {
      await retryOrder(idempotencyKey)
    } finally {
      await refresh()
    }
  }

  async function discard(idempotencyKey: string): Promise<void> {
    try {
      await discardOrder(idempotencyKey)
    } finally {
      await refresh()
    }
  }

  return { pending, refused, entries, refusedEntries, refresh, start, stop, pendingOf, retry, discard }
})
