// The desktop window's host as the page sees it: the bound methods under
// window.go.api.API, with an outbox of its own. Calls and the outbox live in
// the page's localStorage, so they outlast a reload as the real host's do.
import type { BrowserContext, Page } from 'playwright-core'
import type { OutboxEntry } from '../../src/services/outbox'

/** An entry as the host keeps it: what the page sees, and the body it sent. */
export interface HostEntry extends OutboxEntry {
  body?: Record<string, unknown>
}

/** Every page of the context starts inside the (fake) desktop window. */
export async function insideDesktopWindow(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    const read = <T>(key: string): T[] => JSON.parse(localStorage.getItem(key) ?? '[]') as T[]
    const write = (key: string, value: unknown) => localStorage.setItem(key, JSON.stringify(value))
    type Entry = { idempotency_key: string; state: string; body?: { final_amount?: unknown } }
    const record = (...call: unknown[]) => write('fake_host_calls', [...read('fake_host_calls'), call])
    const recorded = (name: string) => async (...args: unknown[]) => {
      record(name, ...args)
      return null
    }
    const outbox = () => read<Entry>('fake_host_outbox')
    const API = {
      SetCloudSession: recorded('SetCloudSession'),
      PrintReceiptThermal: recorded('PrintReceiptThermal'),
      KickDrawer: recorded('KickDrawer'),
      PrintSessionOpenReceipt: recorded('PrintSessionOpenReceipt'),
      PrintSessionCloseReceipt: recorded('PrintSessionCloseReceipt'),
      async QueueOutboxOrder(entry: Entry & Record<string, unknown>) {
        record('QueueOutboxOrder', entry)
        const fault = localStorage.getItem('fake_host_queue_fault')
        if (fault) throw fault
        const box = outbox()
        if (box.some((e) => e.idempotency_key === entry.idempotency_key)) return null
        box.push({
          ...entry,
          queued_at: new Date().toISOString(),
          state: 'pending',
          attempts: 0,
          last_error: '',
          final_amount: Number(entry.body?.final_amount ?? 0),
        } as Entry)
        write('fake_host_outbox', box)
        return null
      },
      async GetOutboxStatus() {
        const entries = outbox().map(({ body: _, ...entry }) => entry)
        return {
          pending: entries.filter((e) => e.state === 'pending').length,
          refused: entries.filter((e) => e.state === 'refused').length,
          entries,
        }
      },
      async RetryOutboxOrder(key: string) {
        record('RetryOutboxOrder', key)
        write('fake_host_outbox', outbox().map((e) => (e.idempotency_key === key ? { ...e, state: 'pending' } : e)))
        return null
      },
      async DiscardOutboxOrder(key: string) {
        record('DiscardOutboxOrder', key)
        const box = outbox()
        if (box.find((e) => e.idempotency_key === key)?.state !== 'refused') throw 'hanya transaksi yang ditolak yang bisa dihapus'
        write('fake_host_outbox', box.filter((e) => e.idempotency_key !== key))
        return null
      },
    }
    ;(window as unknown as { go: unknown }).go = { api: { API } }
  })
}

/** The host calls of one method so far, each as its argument list. */
export async function hostCalls(page: Page, name: string): Promise<unknown[][]> {
  const calls = await page.evaluate(() => JSON.parse(localStorage.getItem('fake_host_calls') ?? '[]') as unknown[][])
  return calls.filter((call) => call[0] === name).map((call) => call.slice(1))
}

export function hostOutbox(page: Page): Promise<HostEntry[]> {
  return page.evaluate(() => JSON.parse(localStorage.getItem('fake_host_outbox') ?? '[]') as HostEntry[])
}

export async function setHostOutbox(page: Page, entries: HostEntry[]): Promise<void> {
  await page.evaluate((box) => localStorage.setItem('fake_host_outbox', JSON.stringify(box)), entries)
}
