import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, h, nextTick, type App } from 'vue'
import { printReceipt } from '@/services/printing/dispatch'
import ReceiptPreview, { type ReceiptSettings } from './ReceiptPreview.vue'

vi.mock('@/services/printing/dispatch', () => ({ printReceipt: vi.fn() }))

const SALE = {
  id: 501,
  user_id: 11,
  date: '15/12/2026, 10.00.00',
  items: [{ product_id: 3, product_name: 'Teh Manis', quantity: 2, price: 5000, discount: 1000, total: 9000 }],
  total_amount: 10000,
  discount: 1000,
  tax_amount: 0,
  final_amount: 9000,
  amount_paid: 10000,
  change_amount: 1000,
}

let app: App | null = null
let closed = 0

function show(settings: ReceiptSettings | null) {
  const root = document.createElement('div')
  document.body.appendChild(root)
  app = createApp({ render: () => h(ReceiptPreview, { order: SALE, settings, onClose: () => closed++ }) })
  app.mount(root)
  // The words of the card, one element's text after another.
  return () =>
    [...root.querySelectorAll('[data-testid=receipt] *')]
      .filter((element) => element.children.length === 0)
      .map((element) => element.textContent!.trim())
      .join(' ')
      .replace(/\s+/g, ' ')
}

beforeEach(() => {
  closed = 0
  vi.mocked(printReceipt).mockReset()
})
afterEach(() => {
  app?.unmount()
  document.body.innerHTML = ''
})

describe('ReceiptPreview', () => {
  it('shows each line at price × quantity with its discount below, and the tax line even at 0', () => {
    const text = show({ store_name: 'Toko Ana', receipt_text: 'Sampai jumpa' })()
    for (const part of ['Toko Ana', 'Address not set', 'Tel: -', 'Date: 15/12/2026, 10.00.00', 'Cashier: User ID 11',
      'Teh Manis', '2 x Rp 5.000', 'Rp 10.000', 'Diskon: -Rp 1.000', 'Subtotal Rp 10.000', 'Diskon -Rp 1.000',
      'Pajak (Exc) +Rp 0', 'TOTAL Rp 9.000', 'Bayar Rp 10.000', 'Kembalian Rp 1.000', 'Sampai jumpa']) {
      expect(text).toContain(part)
    }
  })

  it('names the store and footer by default and writes inclusive tax without a sign', () => {
    const text = show({ tax_type: 'inclusive' })()
    expect(text).toContain('Belvanta Store')
    expect(text).toContain('Pajak (Inc) Rp 0')
    expect(text).toContain('Thank You!')
  })

  it.each([
    ['an address', 'https://cdn.example/logo.png', 'https://cdn.example/logo.png'],
    ['a stored path', 'logos/a.png', '/storage/logos/a.png'],
  ])('loads the logo from %s', (_, logo, expected) => {
    show({ receipt_logo: logo })
    expect(document.querySelector('img')!.getAttribute('src')).toContain(expected)
  })

  it('closes on Esc and prints on Enter, falling back to the browser when the dispatch fails', async () => {
    show(null)
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    expect(closed).toBe(1)

    vi.mocked(printReceipt).mockRejectedValue(new Error('bridge offline'))
    const browserPrint = vi.spyOn(window, 'print').mockImplementation(() => {})
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }))
    await vi.waitFor(() => expect(closed).toBe(2))
    expect(printReceipt).toHaveBeenCalledWith(SALE)
    expect(browserPrint).toHaveBeenCalledOnce()
    await nextTick()
  })
})
