// The cashier's shift as the point-of-sale screen mirrors it from the cloud
// service: the open shift itself lives in the auth store (the shell's button
// reads it), the figures of the header live here.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { toNumber } from '@/lib/format'
import { changeDue } from '@/lib/money'
import { keepCopy, readThrough } from '@/lib/offline'
import { getOrderStats } from '@/services/cloud/orders'
import { closeShift, getCurrentShift, openShift, type Shift } from '@/services/cloud/sessions'
import { getVaultBalance } from '@/services/cloud/vault'
import { snapshotOf } from '@/services/offlineCache'
import { printCloseSlip, printOpenSlip } from '@/services/printing/slips'
import { useAuthStore } from './auth'

export const useShiftStore = defineStore('shift', () => {
  const auth = useAuthStore()
  /** Cash sales of the open shift; 0 without one. */
  const cashSales = ref(0)
  /** Cash in the drawer now; 0 without a shift. */
  const drawerBalance = ref(0)
  /** Cash and non-cash sales of the shift, from the sales figures. */
  const cashCount = ref(0)
  const nonCashCount = ref(0)
  /** An open or close request is on its way; a second one waits for it. */
  const busy = ref(false)

  // Refreshes overlap (timer ticks, the screen's own); only the answer of the
  // latest one counts, and a shift change made here outdates them all.
  let shiftTicket = 0
  let statsTicket = 0

  function apply(shift: Shift | null): void {
    auth.currentSession = shift
    if (!shift) {
      cashSales.value = 0
      drawerBalance.value = 0
      return
    }
    cashSales.value = toNumber(shift.cash_sales)
    drawerBalance.value =
      shift.cashier_balance != null
        ? toNumber(shift.cashier_balance)
        : toNumber(shift.start_amount) + cashSales.value
  }

  function shiftSnapshot() {
    return snapshotOf<Shift | null>('shift', auth.user?.id)
  }

  /** Keeps the shift this page now knows, for a start-up without the service. */
  function keep(shift: Shift | null): void {
    keepCopy(shiftSnapshot(), shift)
  }

  function openShiftRecord(): Shift | null {
    return (auth.currentSession as Shift | null) ?? null
  }

  /**
   * Reads the vault balance and the open shift. A failure keeps what was
   * known: a network hiccup must not raise the no-shift blocker over a shift
   * that is still open. Inside the desktop window, a page started while the
   * service cannot be reached takes the shift it last knew on this computer.
   */
  async function refresh(): Promise<void> {
    const ticket = ++shiftTicket
    const [vault, shift] = await Promise.allSettled([getVaultBalance(), readThrough(getCurrentShift, shiftSnapshot())])
    if (ticket !== shiftTicket) return
    if (vault.status === 'fulfilled') auth.vaultBalance = vault.value
    else console.error('Gagal memuat saldo brankas:', vault.reason)
    if (shift.status === 'fulfilled') apply(shift.value.value)
    else console.error('Gagal memuat sesi kasir:', shift.reason)
  }

  /** Cash and non-cash counts of the signed-in cashier's open shift. */
  async function refreshStats(): Promise<void> {
    const ticket = ++statsTicket
    const query: { user_id?: number; session_id?: number } = {}
    if (auth.user?.id != null) query.user_id = auth.user.id
    const shift = openShiftRecord()
    if (shift?.id != null) query.session_id = shift.id
    try {
      const stats = await getOrderStats(query)
      if (ticket !== statsTicket) return
      cashCount.value = toNumber(stats.cash_count)
      nonCashCount.value = toNumber(stats.non_cash_count)
    } catch (failure) {
      console.error('Gagal memuat statistik sesi:', failure)
    }
  }

  function signedInUser(): { user_id: number; username: string } {
    return { user_id: auth.user?.id ?? 0, username: auth.user?.username ?? '' }
  }

  /**
   * Opens a shift with the counted float: false, and nothing sent, while
   * another open or close is on its way; rejects with the service's failure.
   * The slip is printed in the background; its failure is only logged.
   */
  async function open(amount: number, denoms: string): Promise<boolean> {
    if (busy.value) return false
    busy.value = true
    try {
      const shift = await openShift({ user_id: auth.user?.id ?? 0, start_amount: amount, start_denoms: denoms })
      shiftTicket++
      apply(shift ?? null)
      keep(shift ?? null)
    } finally {
      busy.value = false
    }
    printOpenSlip({ ...signedInUser(), amount, denoms }).catch((failure) =>
      console.error('Cetak slip buka sesi gagal:', failure),
    )
    await refresh()
    return true
  }

  /** Closes the open shift with the counted cash; answers as open does. */
  async function close(physicalAmount: number, denoms: string): Promise<boolean> {
    if (busy.value) return false
    busy.value = true
    let closed: Shift
    try {
      closed = await closeShift({ user_id: auth.user?.id ?? 0, end_amount_physical: physicalAmount, end_denoms: denoms })
      shiftTicket++
      apply(null)
      keep(null)
    } finally {
      busy.value = false
    }
    const start = toNumber(closed?.start_amount)
    const expected = toNumber(closed?.end_amount_calculated)
    printCloseSlip({
      ...signedInUser(),
      start_amount: start,
      cash_sales: changeDue(expected, start),
      expected,
      physical: toNumber(closed?.end_amount_physical),
      difference: toNumber(closed?.difference),
      denoms: typeof closed?.end_denoms === 'string' ? closed.end_denoms : denoms,
    }).catch((failure) => console.error('Cetak slip tutup sesi gagal:', failure))
    await refresh()
    return true
  }

  return { cashSales, drawerBalance, cashCount, nonCashCount, busy, refresh, refreshStats, open, close }
})
