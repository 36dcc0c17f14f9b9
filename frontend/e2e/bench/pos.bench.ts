// With 10,000 products loaded: the time from a scanned code's Enter to its
// line in the cart, the time from one keystroke in the search box to the
// suggestions on screen (both until the DOM is patched, measured in the page),
// and the JavaScript the browser loads for /pos. Prints median and 95th
// percentile; one frame is 16 ms.
import { it } from 'vitest'
import { useHarness } from '../support/harness'
import { FakePos, type FakeProduct } from '../support/fakePos'

const PRODUCTS = 10_000
const SCANS = 60
const TYPED_CODES = 40

const h = useHarness()

function catalogue(): FakeProduct[] {
  const words = ['Kopi', 'Teh', 'Roti', 'Susu', 'Gula', 'Beras', 'Minyak', 'Sabun', 'Mie', 'Air']
  return Array.from({ length: PRODUCTS }, (_, i) => ({
    id: i + 1,
    name: `${words[i % words.length]} Varian ${i + 1}`,
    barcode: `899${String(i + 1).padStart(7, '0')}`,
    selling_price: 1000 + (i % 97) * 100,
    shelf_stock: 50,
  }))
}

function summarise(label: string, samples: number[]): string {
  const sorted = [...samples].sort((a, b) => a - b)
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!.toFixed(2)
  return `${label}: median ${at(0.5)} ms, p95 ${at(0.95)} ms, max ${sorted.at(-1)!.toFixed(2)} ms (${samples.length} samples)`
}

it('cashier screen timings', async () => {
  const pos = new FakePos(h.cloud)
  pos.products = catalogue()
  pos.openShift()
  await pos.attach(h.tab.context)
  const { page } = h.tab
  const scripts = new Map<string, number>()
  page.on('response', async (response) => {
    const url = response.url()
    if (url.startsWith(h.origin) && url.endsWith('.js')) scripts.set(url.slice(h.origin.length), (await response.body()).length)
  })
  await h.signedInAs('toko-utama', 'kasir1')
  scripts.clear() // only what /pos needs counts, not the page the sign-in step opened
  await page.goto(h.origin + '/pos')
  await page.getByText('POS System - Aktif').waitFor()
  await page.waitForLoadState('networkidle')

  const codes = Array.from({ length: SCANS }, (_, i) => `899${String(1 + ((i * 163) % PRODUCTS)).padStart(7, '0')}`)
  const typed = Array.from({ length: TYPED_CODES }, (_, i) => `899${String(1 + ((i * 251) % PRODUCTS)).padStart(7, '0')}`)
  const timings = await page.evaluate(
    async ([scanCodes, typedCodes]) => {
      const box = document.querySelector<HTMLInputElement>('[data-testid=search]')!
      const rows = () => document.querySelectorAll('[data-testid=cart] tbody tr').length
      // A task after every microtask, without the clamping of nested timers:
      // Vue patches the DOM in a microtask, so this waits for the patch.
      const patched = () =>
        new Promise<void>((resolve) => {
          const channel = new MessageChannel()
          channel.port1.onmessage = () => resolve()
          channel.port2.postMessage(0)
        })
      const type = async (text: string) => {
        box.value = text
        box.dispatchEvent(new Event('input'))
        await patched()
      }
      const scan: number[] = []
      for (const code of scanCodes) {
        await type(code) // the scanner's keystrokes, not timed here
        const before = rows()
        const start = performance.now()
        box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
        await patched()
        scan.push(performance.now() - start)
        if (rows() === before && before > 1) throw new Error(`scanning ${code} added no line`)
      }
      const keystroke: number[] = []
      for (const code of typedCodes) {
        for (let n = 1; n <= code.length; n++) {
          const start = performance.now()
          await type(code.slice(0, n))
          keystroke.push(performance.now() - start)
        }
        await type('')
      }
      return { scan, keystroke, lines: rows() }
    },
    [codes, typed] as const,
  )

  const total = [...scripts.values()].reduce((sum, size) => sum + size, 0)
  console.log(
    [
      `${PRODUCTS} products, ${timings.lines} cart lines at the end`,
      summarise('scan Enter → line in the cart', timings.scan),
      summarise('keystroke → suggestions', timings.keystroke),
      `JavaScript loaded for /pos: ${(total / 1024).toFixed(1)} KiB in ${scripts.size} files`,
      ...[...scripts].map(([path, size]) => `  ${path} ${(size / 1024).toFixed(1)} KiB`),
    ].join('\n'),
  )
})
