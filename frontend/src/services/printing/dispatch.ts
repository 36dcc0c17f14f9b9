// How a sale receipt reaches paper: through the desktop host (bound methods
// inside its window, the print bridge in a browser on the same PC), through
// the RawBT application on Android, or through the browser's print dialog.
import { StorageKey, readText } from '@/lib/storage'
import { API, isDesktopHost } from '@/services/host'
import { bridgeKickDrawer, bridgePrintReceipt, isBridgeOnline, DEFAULT_BRIDGE_PORT } from './bridge'
import { buildRawBtText, buildReceiptHtml, rawBtUrl } from './receipts'
import { toOrderRequest, type Sale } from './sale'

export interface PrintOptions {
  /** Open the cash drawer after the receipt (not possible through the browser). */
  kickDrawer?: boolean
}

/** "desktop" inside the desktop window, else the stored choice, else "browser". */
export function currentPrintMethod(): string {
  if (isDesktopHost()) return 'desktop'
  return readText(StorageKey.printMethod) || 'browser'
}

/** The text of a failure that may be an Error, a host's plain string or anything else. */
export function failureText(failure: unknown): string {
  if (typeof failure === 'string' && failure) return failure
  if (failure instanceof Error && failure.message) return failure.message
  return 'Unknown error'
}

async function printThroughDesktop(sale: Sale, kickDrawer: boolean): Promise<true> {
  try {
    if (isDesktopHost()) {
      await API.PrintReceiptThermal(toOrderRequest(sale))
      if (kickDrawer) await API.KickDrawer()
      return true
    }
    if (!(await isBridgeOnline())) {
      const port = readText(StorageKey.bridgePort) || String(DEFAULT_BRIDGE_PORT)
      throw new Error(
        `Aplikasi desktop tidak terdeteksi dan bridge offline (port ${port}). Buka Dagamora Desktop di PC kasir, ` +
          'atau di browser ubah metode cetak ke "Browser Print".',
      )
    }
    await bridgePrintReceipt(sale)
    if (kickDrawer) await bridgeKickDrawer()
    return true
  } catch (failure) {
    console.error('Cetak lewat Dagamora Desktop gagal:', failure)
    window.alert('Gagal mencetak langsung ke printer desktop: ' + failureText(failure))
    throw failure
  }
}

function printViaRawBT(sale: Sale, kickDrawer: boolean): true {
  window.location.href = rawBtUrl(buildRawBtText(sale, kickDrawer))
  return true
}

const PRINT_DELAY_MS = 150
const AFTER_PRINT_FALLBACK_MS = 3000
const FRAME_REMOVAL_DELAY_MS = 250

function printViaBrowser(sale: Sale): Promise<boolean> {
  return new Promise((resolve) => {
    const frame = document.createElement('iframe')
    frame.title = 'Dagamora Receipt Print'
    Object.assign(frame.style, {
      position: 'fixed', right: '0', bottom: '0', width: '0', height: '0',
      border: '0', opacity: '0', pointerEvents: 'none',
    })
    document.body.appendChild(frame)
    const view = frame.contentWindow
    const doc = frame.contentDocument ?? view?.document
    if (!view || !doc) {
      frame.remove()
      resolve(false)
      return
    }
    // The frame must hold the focus to print; afterwards the cashier's keys and
    // scans belong to the page again, where they were before.
    const before = document.activeElement
    const handBackKeyboard = () => {
      if (document.activeElement !== frame) return
      window.focus()
      if (before instanceof HTMLElement && before !== document.body && before.isConnected) before.focus()
      else frame.blur()
    }
    let finished = false
    let fallback: ReturnType<typeof setTimeout> | undefined
    // Runs once, whichever comes first: the dialog closing or the fallback timer.
    const finish = () => {
      if (finished) return
      finished = true
      clearTimeout(fallback)
      handBackKeyboard()
      setTimeout(() => frame.remove(), FRAME_REMOVAL_DELAY_MS)
      resolve(true)
    }
    doc.open()
    doc.write(buildReceiptHtml(sale))
    doc.close()
    // Set after writing: opening the document drops the window's handlers.
    view.onafterprint = finish
    setTimeout(() => {
      view.focus()
      view.print()
      // Usually the dialog has closed by now; where it has not, it holds the keys itself.
      handBackKeyboard()
      fallback = setTimeout(finish, AFTER_PRINT_FALLBACK_MS)
    }, PRINT_DELAY_MS)
  })
}

/**
 * Prints a sale receipt the way this device is set up to. Rejects (after an
 * alert) only when the desktop host or its bridge fails; the caller decides
 * whether to offer another way.
 */
export async function printReceipt(sale: Sale, { kickDrawer = false }: PrintOptions = {}): Promise<boolean> {
  const method = currentPrintMethod()
  if (method === 'desktop') return printThroughDesktop(sale, kickDrawer)
  if (method === 'rawbt') return printViaRawBT(sale, kickDrawer)
  return printViaBrowser(sale)
}
