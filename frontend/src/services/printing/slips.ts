// Shift slips: laid out and printed by the desktop host, reached through its
// bound methods inside the window and through the print bridge in a browser.
// The host decides from its own settings whether a slip is printed at all.
import { API, isDesktopHost } from '@/services/host'
import { bridgePrintSessionClose, bridgePrintSessionOpen } from './bridge'

export interface OpenSlip {
  user_id: number
  username: string
  amount: number
  /** The denomination count text. */
  denoms: string
}

export interface CloseSlip {
  user_id: number
  username: string
  start_amount: number
  cash_sales: number
  expected: number
  physical: number
  difference: number
  denoms: string
}

/** Rejects with the host's or the bridge's text when the slip could not be printed. */
export async function printOpenSlip(slip: OpenSlip): Promise<void> {
  if (isDesktopHost()) await API.PrintSessionOpenReceipt(slip)
  else await bridgePrintSessionOpen(slip)
}

export async function printCloseSlip(slip: CloseSlip): Promise<void> {
  if (isDesktopHost()) await API.PrintSessionCloseReceipt(slip)
  else await bridgePrintSessionClose(slip)
}
