import { afterEach, describe, expect, it } from 'vitest'
import { createApp, h, nextTick, type App } from 'vue'
import PaymentModal, { type Payment } from './PaymentModal.vue'

let app: App | null = null

async function show(total: number, busy = false) {
  const root = document.createElement('div')
  document.body.appendChild(root)
  const confirmed: Payment[] = []
  let closed = 0
  app = createApp({
    render: () => h(PaymentModal, { total, busy, onConfirm: (p: Payment) => confirmed.push(p), onClose: () => closed++ }),
  })
  app.mount(root)
  await nextTick()
  const button = (name: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === name)!
  return {
    root,
    confirmed,
    closed: () => closed,
    button,
    async type(text: string) {
      const field = root.querySelector<HTMLInputElement>('#amount-received')!
      field.value = text
      field.dispatchEvent(new Event('input'))
      await nextTick()
    },
    async enter() {
      root.querySelector('#amount-received')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }))
      await nextTick()
    },
    change: () => root.querySelector('[data-testid=payment-change]')?.textContent?.replace(/\s+/g, ' ').trim(),
  }
}

afterEach(() => {
  app?.unmount()
  document.body.innerHTML = ''
})

describe('PaymentModal', () => {
  it.each<[string, string, string | undefined, boolean, Payment | null]>([
    ['50,000 for 48,000 gives 2,000 change', '50000', 'Kembalian:Rp 2.000', true, { method: 'Cash', amount: 50000, change: 2000 }],
    ['40,000 is short and cannot be confirmed', '40000', 'Kembalian:-Rp 8.000', false, null],
    ['exactly the total is valid with no change', '48000', 'Kembalian:Rp 0', true, { method: 'Cash', amount: 48000, change: 0 }],
    ['an empty field cannot be confirmed and shows no change', '', undefined, false, null],
  ])('%s', async (_, typed, change, enabled, payment) => {
    const dialog = await show(48000)
    await dialog.type(typed)
    expect(dialog.change()).toBe(change)
    expect(dialog.button('Confirm Payment').disabled).toBe(!enabled)
    await dialog.enter()
    expect(dialog.confirmed).toEqual(payment ? [payment] : [])
  })

  it('takes QRIS for the total without anything typed, keeping the cash typed so far', async () => {
    const dialog = await show(48000)
    await dialog.type('100')
    dialog.button('QRIS').click()
    await nextTick()
    expect(dialog.root.textContent).toContain('Wait for customer to scan QR (Simulated)')
    dialog.button('Cash').click()
    await nextTick()
    expect(dialog.root.querySelector<HTMLInputElement>('#amount-received')!.value).toBe('100')
    dialog.button('QRIS').click()
    await nextTick()
    dialog.button('Confirm Payment').click()
    expect(dialog.confirmed).toEqual([{ method: 'QRIS', amount: 48000, change: 0 }])
  })

  it('confirms nothing while a checkout is being stored, and closes on Esc', async () => {
    const dialog = await show(48000, true)
    await dialog.type('50000')
    await dialog.enter()
    expect(dialog.confirmed).toEqual([])
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    expect(dialog.closed()).toBe(1)
  })
})
