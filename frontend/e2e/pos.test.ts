import { beforeEach, describe, expect, it } from 'vitest'
import { useHarness } from './support/harness'
import { FakePos } from './support/fakePos'

const h = useHarness()
let pos: FakePos

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/

beforeEach(async () => {
  pos = new FakePos(h.cloud)
  await pos.attach(h.tab.context)
})

/** Signs the cashier in and opens the screen; receipts go to the (fake) print bridge unless told otherwise. */
async function openPos({ shift = true, printMethod = 'desktop' } = {}) {
  if (shift && !pos.shift) pos.openShift()
  await h.signedInAs('toko-utama', 'kasir1')
  const { page } = h.tab
  await page.evaluate((method) => localStorage.setItem('print_method', method), printMethod)
  await page.goto(h.origin + '/pos')
  await page.getByText(`POS System - ${shift ? 'Aktif' : 'Standby'}`).waitFor()
  if (shift) await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('search')
  return page
}

async function scan(code: string) {
  const { page } = h.tab
  await page.keyboard.type(code)
  await page.keyboard.press('Enter')
}

function cartRows() {
  return h.tab.page.$$eval('[data-testid=cart] tbody tr', (rows) =>
    rows.map((row) => Array.from(row.querySelectorAll('td')).map((cell) => cell.innerText.replace(/\s+/g, ' ').trim())),
  )
}

function summary() {
  return h.tab.page.$$eval('[data-testid=summary] .row', (rows) =>
    rows.map((row) => (row as HTMLElement).innerText.replace(/\s+/g, ' ').trim()),
  )
}

/** The page's next prompt answers `answer`; returns the questions asked. */
async function answerPrompts(answer: string) {
  await h.tab.page.evaluate((text) => {
    const asked: [string, string][] = []
    ;(window as unknown as { asked: typeof asked }).asked = asked
    window.prompt = (message, value) => {
      asked.push([String(message), String(value)])
      return text
    }
  }, answer)
  return () => h.tab.page.evaluate(() => (window as unknown as { asked: [string, string][] }).asked)
}

describe('the shift', () => {
  it('is opened from the blocker with counted notes and coins that the vault pays, and a slip', async () => {
    const page = await openPos({ shift: false })
    const blocker = page.getByTestId('blocker')
    expect((await blocker.textContent())!.replace(/\s+/g, ' ')).toContain(
      '!Sesi Belum DibukaAnda harus membuka sesi kasir sebelum melakukan transaksi.Buka Sesi Sekarang',
    )
    // Nothing sells behind the blocker, not even from the keyboard.
    await page.keyboard.type('RC-01')
    await page.keyboard.press('Enter')
    await page.keyboard.press('F9')
    expect(await page.getByTestId('search').inputValue()).toBe('')

    await page.getByText('Buka Sesi Sekarang').click()
    const dialog = page.getByRole('dialog')
    await dialog.getByText('Input rincian modal awal di laci kasir').waitFor()
    expect(await page.getByTestId('vault-balance').textContent()).toBe('Rp 1.000.000')
    // Enter walks the rows: 100,000 ×2, 50,000 ×1, nothing, nothing, nothing, nothing, 1,000 notes ×3.
    for (const count of ['2', '1', '', '', '', '', '3']) {
      await page.keyboard.type(count)
      await page.keyboard.press('Enter')
    }
    await page.keyboard.type('4') // 1,000 coins
    await page.keyboard.press('Enter')
    await page.keyboard.type('1.5') // 500 coins: the fraction is refused, the last count stays
    await dialog.getByRole('alert').getByText('bilangan bulat').waitFor()
    expect(await page.locator('#denom-8').inputValue()).toBe('1')
    await page.keyboard.press('Backspace')
    expect(await page.getByTestId('counted-total').inputValue()).toBe('Rp 257.000')
    await page.keyboard.press('Enter')
    await page.keyboard.press('Enter')
    await page.keyboard.press('Enter') // last coin row: confirms

    await page.getByText('POS System - Aktif').waitFor()
    const [open] = h.cloud.callsTo('/sessions/open')
    expect(open!.body).toMatchObject({ user_id: 11, start_amount: 257000 })
    expect(JSON.parse(String(open!.body!.start_denoms))).toEqual({
      '100000': 2, '50000': 1, '20000': 0, '10000': 0, '5000': 0, '2000': 0, '1000': 7, '500': 0, '200': 0, '100': 0,
    })
    expect(h.cloud.callsTo('/sessions/open')).toHaveLength(1)
    expect(pos.vault).toBe(743000)
    await expect.poll(() => page.getByTestId('shift-figures').textContent()).toContain('Saldo Laci Kasir: Rp 257.000')
    await expect.poll(() => pos.jobs('/print/session-open')).toHaveLength(1)
    expect(pos.jobs('/print/session-open')[0]).toMatchObject({
      body: { user_id: 11, username: 'kasir1', amount: 257000, denoms: open!.body!.start_denoms },
      token: 'jembatan-rahasia',
    })
    expect(await blocker.count()).toBe(0)
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('search')
  })

  it('takes no more than the vault holds, and keeps the dialog when the service refuses', async () => {
    pos.vault = 200000
    const page = await openPos({ shift: false })
    await page.getByText('Buka Sesi Sekarang').click()
    const confirm = page.getByRole('button', { name: 'Buka Sesi (Cetak Slip)' })
    expect(await confirm.isDisabled()).toBe(true)
    await page.locator('#denom-0').fill('2')
    expect(await confirm.isEnabled()).toBe(true)
    await page.locator('#denom-10').fill('1')
    expect(await page.getByTestId('counted-total').inputValue()).toBe('Rp 200.100')
    expect(await confirm.isDisabled()).toBe(true)

    await page.locator('#denom-10').fill('')
    pos.vault = 100000 // spent at another till meanwhile
    await confirm.click()
    await expect.poll(() => h.tab.alerts).toEqual(['Gagal membuka sesi: Saldo brankas tidak mencukupi'])
    expect(await page.locator('#denom-0').inputValue()).toBe('2')
    expect(await page.getByText('POS System - Standby').count()).toBe(1)
  })

  it('is closed with Ctrl+L and a count that differs; the close answer goes on the slip', async () => {
    pos.openShift(500000).cash_sales = 1250000
    const page = await openPos()
    await scan('RC-01')
    await page.keyboard.press('Control+l')
    const dialog = page.getByRole('dialog')
    await dialog.getByText('Hitung rincian fisik uang di laci untuk rekonsiliasi').waitFor()
    expect(await page.getByTestId('start-amount').textContent()).toBe('Rp 500.000')
    expect(await page.getByTestId('cash-sales').textContent()).toBe('Rp 1.250.000')
    expect(await page.getByTestId('expected').textContent()).toBe('Rp 1.750.000')

    // The screen's keys are off in the dialog: F9 sells nothing, Delete removes no line.
    await page.locator('#denom-0').fill('17')
    await page.keyboard.press('F9')
    await page.keyboard.press('Delete')
    await page.locator('#denom-3').fill('4')
    await page.locator('#denom-6').fill('9')
    expect(await page.getByTestId('difference').textContent()).toContain('Selisih: -Rp 1.000')
    expect(await page.getByTestId('difference').getAttribute('class')).toContain('short')
    await page.locator('#denom-7').fill('2')
    expect(await page.getByTestId('difference').textContent()).toContain('Selisih: +Rp 1.000')
    expect(await page.getByTestId('difference').getAttribute('class')).toContain('over')
    expect(pos.orderRequests).toHaveLength(0)

    await page.getByRole('button', { name: 'Tutup Sesi (Setor ke Brankas)' }).click()
    await page.getByTestId('blocker').waitFor()
    await page.getByText('POS System - Standby').waitFor()
    expect(h.cloud.callsTo('/sessions/close')[0]!.body).toMatchObject({ user_id: 11, end_amount_physical: 1751000 })
    expect(pos.vault).toBe(1000000 - 500000 + 1751000)
    await expect.poll(() => pos.jobs('/print/session-close')).toHaveLength(1)
    const slip = pos.jobs('/print/session-close')[0]!.body
    expect(slip).toMatchObject({
      user_id: 11, username: 'kasir1', start_amount: 500000, cash_sales: 1250000,
      expected: 1750000, physical: 1751000, difference: 1000,
    })
    expect(JSON.parse(String(slip.denoms))).toMatchObject({ '100000': 17, '10000': 4, '1000': 11 })
    expect((await cartRows()).length).toBe(1) // the cart line survived the Delete
    expect(h.tab.alerts).toEqual([])
  })

  it('closes the count without sending anything when a refresh finds the shift closed elsewhere', async () => {
    pos.settings!.refresh_interval_sec = 1
    const page = await openPos()
    await page.locator('.sidebar').getByRole('button', { name: 'Tutup Sesi Kasir' }).click()
    await page.getByRole('dialog').getByText('Tutup Sesi Kasir').waitFor()
    await page.locator('#denom-0').fill('3')
    pos.shift = null
    await expect.poll(() => h.tab.alerts, { timeout: 5000 }).toEqual([
      'Sesi kasir ini sudah ditutup. Dialog tutup sesi ditutup tanpa mengirim apa pun.',
    ])
    await page.getByTestId('blocker').waitFor()
    expect(await page.getByRole('dialog').count()).toBe(0)
    expect(h.cloud.callsTo('/sessions/close')).toHaveLength(0)
    // The shell's button now offers the open dialog.
    await page.locator('.sidebar').getByRole('button', { name: 'Buka Sesi Kasir' }).click()
    await page.getByRole('dialog').getByText('Input rincian modal awal di laci kasir').waitFor()
  })
})

describe('selling', () => {
  it('scans, searches, edits and sells with F9: the stored order is what the screen showed', async () => {
    const page = await openPos()
    // Two products hold 8991001 in their barcode; the scan means the exact one.
    await scan('8991001')
    expect(await cartRows()).toEqual([['8991001 Kopi Susu', '1 x Rp 12.345 ✏️', '- 🏷️', 'Rp 12.345 ✕']])
    // A deliberate choice with Down wins over the exact match.
    await page.keyboard.type('kopi')
    await page.getByTestId('suggestions').getByText('Stok: 4').waitFor()
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('Enter')
    expect((await cartRows()).map((r) => r[0])).toEqual(['8991001 Kopi Susu'])
    expect((await cartRows())[0]![1]).toBe('2 x Rp 12.345 ✏️')

    await scan('8993003')
    await scan('tidak-ada')
    expect(h.tab.alerts).toEqual(['Stok produk ini sedang kosong atau sudah habis di rak!', 'Barang tidak ditemukan!'])
    expect(await page.getByTestId('search').inputValue()).toBe('tidak-ada')
    await page.getByTestId('search').fill('')

    // F2 on the selected (top) line: above the shelf stock, then a fraction, then 3.
    for (const typed of ['7', '2.5', '3']) {
      await page.keyboard.press('F2')
      await page.getByTestId('edit-field').waitFor()
      await page.keyboard.type(typed)
      await page.keyboard.press('Enter')
    }
    expect(h.tab.alerts.slice(2)).toEqual([
      'Stok tidak mencukupi! Maksimal stok di rak: 5',
      'Jumlah barang harus bilangan bulat, tidak boleh pecahan atau negatif.',
    ])
    expect((await cartRows())[0]![1]).toBe('3 x Rp 12.345 ✏️')

    await page.keyboard.press('F1')
    await scan('RC-01')
    await page.keyboard.press('F3')
    await page.getByTestId('edit-field').waitFor()
    await page.keyboard.type('1000')
    await page.keyboard.press('Enter')
    const asked = await answerPrompts('Rp 10.000')
    await page.keyboard.press('Control+d')
    expect(await asked()).toEqual([['Masukkan nominal diskon tambahan (Rp):', '0']])

    expect(await cartRows()).toEqual([
      ['RC-01 Roti Coklat', '1 x Rp 25.000 ✏️', '-Rp 1.000 🏷️', 'Rp 24.000 ✕'],
      ['8991001 Kopi Susu', '3 x Rp 12.345 ✏️', '- 🏷️', 'Rp 37.035 ✕'],
    ])
    expect(await summary()).toEqual([
      'Subtotal Rp 62.035',
      'Diskon Item -Rp 1.000',
      'Diskon Tambahan (Ctrl+D) -Rp 10.000',
      'Pajak (Exc 10%) +Rp 5.104',
      'Pembulatan -Rp 39',
      'TOTAL AKHIR Rp 56.100',
    ])

    await page.keyboard.press('F9')
    const receipt = page.getByTestId('receipt')
    await receipt.waitFor()
    expect(pos.orders).toHaveLength(1)
    const [{ key, body }] = pos.orderRequests as [{ key: string; body: Record<string, unknown> }]
    expect(key).toMatch(UUID)
    expect(body).toEqual({
      user_id: 11,
      total_amount: 62035,
      tax_amount: 5104,
      discount: 11000,
      final_amount: 56100,
      items: [
        { product_id: 3, product_name: 'Roti Coklat', quantity: 1, price: 25000, discount: 1000, total: 24000 },
        { product_id: 1, product_name: 'Kopi Susu', quantity: 3, price: 12345, discount: 0, total: 37035 },
      ],
      payment_method: 'Cash',
      amount_paid: 56100,
      change_amount: 0,
    })
    const text = (await receipt.innerText()).replace(/\s+/g, ' ')
    for (const part of ['Toko Utama', 'Cashier: User ID 11', '3 x Rp 12.345 Rp 37.035', 'Diskon: -Rp 1.000',
      'Pajak (Exc) +Rp 5.104', 'TOTAL Rp 56.100', 'Bayar Rp 56.100', 'Kembalian Rp 0', 'Terima kasih']) {
      expect(text).toContain(part)
    }

    // The receipt went to the bridge and the drawer opened; shelf and header follow the sale.
    await expect.poll(() => pos.printJobs.map((j) => j.path)).toEqual(['/print/receipt', '/drawer/kick'])
    expect(pos.jobs('/print/receipt')[0]!.body).toMatchObject({ final_amount: 56100, payment_method: 'Cash' })
    expect(pos.products.find((p) => p.id === 1)!.shelf_stock).toBe(2)
    expect(pos.products.find((p) => p.id === 3)!.shelf_stock).toBe(9)
    await expect
      .poll(() => page.getByTestId('shift-figures').textContent())
      .toMatch(/Penjualan Tunai Sesi Ini: Rp 56\.100.*Transaksi Sesi Ini: Cash 1 \| Non-Cash 0/)

    // Closing the preview ends the sale; the next search sees the new shelf stock.
    await page.keyboard.press('Escape')
    await receipt.waitFor({ state: 'detached' })
    expect(await cartRows()).toEqual([['Belum ada barang di keranjang']])
    expect(await summary()).toEqual(['Subtotal Rp 0', 'Pajak (Exc 10%) +Rp 0', 'TOTAL AKHIR Rp 0'])
    await page.keyboard.type('kopi susu')
    await expect.poll(() => page.getByTestId('suggestions').textContent()).toContain('Stok: 2')
  })

  it('takes cash with change and QRIS through the payment dialog; only cash opens the drawer', async () => {
    pos.settings = { ...pos.settings, tax_rate: 11, tax_type: 'inclusive' }
    const page = await openPos()
    await scan('RC-01')
    await scan('RC-01')
    await answerPrompts('2000')
    await page.keyboard.press('Control+d')
    expect(await summary()).toContain('Pajak (Inc 11%) Rp 4.757')
    expect(await summary()).toContain('TOTAL AKHIR Rp 48.000')

    await page.keyboard.press('F10')
    await page.getByText('Payment Process').waitFor()
    expect(await page.getByTestId('payment-total').textContent()).toBe('Rp 48.000')
    const confirm = page.getByRole('button', { name: 'Confirm Payment' })
    await page.keyboard.type('40000')
    expect(await page.getByTestId('payment-change').textContent()).toContain('-Rp 8.000')
    expect(await page.getByTestId('payment-change').getAttribute('class')).toContain('short')
    expect(await confirm.isDisabled()).toBe(true)
    await page.keyboard.press('Enter')
    await page.keyboard.press('F9')
    expect(pos.orderRequests).toHaveLength(0)
    await page.fill('#amount-received', '50000')
    expect(await page.getByTestId('payment-change').textContent()).toContain('Rp 2.000')
    await page.keyboard.press('Enter')
    await page.getByTestId('receipt').waitFor()
    expect(pos.orderRequests[0]!.body).toMatchObject({ payment_method: 'Cash', final_amount: 48000, tax_amount: 4757, amount_paid: 50000, change_amount: 2000 })
    await expect.poll(() => pos.printJobs.map((j) => j.path)).toEqual(['/print/receipt', '/drawer/kick'])

    // "Print" reprints without the drawer and ends the sale.
    await page.getByRole('button', { name: 'Print' }).click()
    await page.getByTestId('receipt').waitFor({ state: 'detached' })
    await expect.poll(() => pos.printJobs.map((j) => j.path)).toEqual(['/print/receipt', '/drawer/kick', '/print/receipt'])

    await scan('8992002')
    await page.getByRole('button', { name: '💳 BAYAR (F10)' }).click()
    await page.getByRole('button', { name: 'QRIS' }).click()
    await page.getByText('Wait for customer to scan QR (Simulated)').waitFor()
    await page.getByRole('button', { name: 'Confirm Payment' }).click()
    await page.getByTestId('receipt').waitFor()
    expect(pos.orderRequests[1]!.body).toMatchObject({ payment_method: 'QRIS', final_amount: 5000, amount_paid: 5000, change_amount: 0 })
    await expect.poll(() => pos.jobs('/print/receipt')).toHaveLength(3)
    expect(pos.jobs('/drawer/kick')).toHaveLength(1)
    await expect.poll(() => page.getByTestId('shift-figures').textContent()).toContain('Cash 1 | Non-Cash 1')
  })

  it('stores one order per sale: a double F9 sends one request, a retry after a lost answer reuses the key', async () => {
    const page = await openPos()
    let release!: () => void
    pos.holdOrders = new Promise((resolve) => (release = resolve))
    await scan('RC-01')
    await page.keyboard.press('F9')
    await expect.poll(() => pos.orderRequests.length).toBe(1)
    await page.keyboard.press('F9')
    await page.keyboard.press('F10')
    await page.getByRole('button', { name: '💵 TUNAI PAS (F9)' }).click({ force: true })
    expect(await page.getByText('Payment Process').count()).toBe(0)
    release()
    await page.getByTestId('receipt').waitFor()
    expect(pos.orderRequests).toHaveLength(1)
    pos.holdOrders = null
    await page.keyboard.press('Escape')

    // The answer of the next sale is lost after the service stored it.
    pos.loseNextOrderAnswer = true
    await scan('8992002')
    await page.keyboard.press('F9')
    await expect.poll(() => h.tab.alerts).toEqual(['Gagal memproses transaksi.'])
    expect(await cartRows()).toHaveLength(1)
    await page.keyboard.press('F9')
    await page.getByTestId('receipt').waitFor()

    const keys = pos.orderRequests.map((r) => r.key)
    expect(keys).toHaveLength(3)
    expect(keys[1]).toBe(keys[2])
    expect(keys[0]).not.toBe(keys[1])
    expect(pos.orders.map((o) => o.id)).toEqual([501, 502])
    expect((await page.getByTestId('receipt').textContent())!.replace(/\s+/g, ' ')).toContain('Teh Botol')
    expect(pos.products.find((p) => p.id === 2)!.shelf_stock).toBe(1)
  })

  it('keeps the sale when the receipt cannot be printed, and says so after the print dispatch', async () => {
    pos.printerFault = 'printer tidak ditemukan'
    const page = await openPos()
    await scan('RC-01')
    await page.keyboard.press('F9')
    await page.getByTestId('receipt').waitFor()
    await expect.poll(() => h.tab.alerts).toHaveLength(2)
    const failure = 'Bridge error 500: {"error":"printer tidak ditemukan"}'
    expect(h.tab.alerts).toEqual([
      'Gagal mencetak langsung ke printer desktop: ' + failure,
      'Transaksi berhasil, tetapi cetak struk gagal: ' + failure,
    ])
    expect(pos.orders).toHaveLength(1)
    expect(pos.printJobs.map((j) => j.path)).toEqual(['/print/receipt']) // no drawer after a failed receipt
  })

  it('keeps the cart and the payment dialog when the service refuses the sale', async () => {
    const page = await openPos()
    await scan('8992002')
    await scan('8992002')
    await scan('8992002')
    expect(h.tab.alerts).toEqual(['Stok di rak tidak mencukupi!'])
    pos.refuseNextOrder = 'Stok Teh Botol di rak tidak mencukupi'
    await page.keyboard.press('F10')
    await page.keyboard.type('20000')
    await page.keyboard.press('Enter')
    await expect.poll(() => h.tab.alerts.length).toBe(2)
    expect(h.tab.alerts[1]).toBe('Gagal memproses transaksi.\nStok Teh Botol di rak tidak mencukupi')
    expect(await page.locator('#amount-received').inputValue()).toBe('20000')
    expect(pos.orders).toHaveLength(0)
    await page.getByRole('button', { name: 'Cancel' }).click()
    expect((await cartRows())[0]![1]).toBe('2 x Rp 5.000 ✏️')
  })
})

describe('the keyboard', () => {
  it('sends a scan made while no field has the focus to the search box, and Delete in the search box edits text only', async () => {
    const page = await openPos()
    await scan('RC-01')
    await page.keyboard.press('Tab')
    expect(await page.evaluate(() => document.activeElement?.tagName)).toBe('SECTION')
    await scan('8992002')
    expect((await cartRows()).map((r) => r[0])).toEqual(['8992002 Teh Botol', 'RC-01 Roti Coklat'])

    await page.keyboard.type('ab')
    await page.keyboard.press('ArrowLeft')
    await page.keyboard.press('Delete')
    expect(await page.getByTestId('search').inputValue()).toBe('a')
    expect(await cartRows()).toHaveLength(2)

    await page.getByTestId('search').fill('')
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('Delete')
    expect((await cartRows()).map((r) => r[0])).toEqual(['8992002 Teh Botol'])
  })

  it('commits an open quantity edit before F9 sells', async () => {
    const page = await openPos()
    await scan('RC-01')
    await page.keyboard.press('F2')
    await page.getByTestId('edit-field').waitFor()
    await page.keyboard.type('3')
    await page.keyboard.press('F9')
    await page.getByTestId('receipt').waitFor()
    expect(pos.orderRequests[0]!.body).toMatchObject({ final_amount: 82500, items: [{ quantity: 3, total: 75000 }] })
  })

  it('cancels an edit with Esc, then the sale with Esc, which also drops the additional discount', async () => {
    const page = await openPos()
    await scan('RC-01')
    await answerPrompts('-5000')
    await page.keyboard.press('Control+d')
    expect(h.tab.alerts).toEqual(['Diskon tambahan tidak boleh negatif.'])
    await answerPrompts('5.000')
    await page.keyboard.press('Control+d')
    expect(await summary()).toContain('Diskon Tambahan (Ctrl+D) -Rp 5.000')

    await page.keyboard.press('F2')
    await page.getByTestId('edit-field').waitFor()
    await page.keyboard.type('4')
    await page.keyboard.press('Escape')
    expect((await cartRows())[0]![1]).toBe('1 x Rp 25.000 ✏️')
    expect(h.tab.alerts).toHaveLength(1) // no question yet

    await page.keyboard.press('Escape')
    await expect.poll(() => h.tab.alerts).toEqual(['Diskon tambahan tidak boleh negatif.', 'Batalkan transaksi ini?'])
    expect(await cartRows()).toEqual([['Belum ada barang di keranjang']])
    await scan('RC-01')
    expect(await summary()).not.toContain('Diskon Tambahan (Ctrl+D) -Rp 5.000')
  })
  it('has the keyboard back once the browser has printed the receipt: Esc closes the preview, a scan reaches the search box', async () => {
    // Counts the receipts the print frame sends to the browser's own print.
    await h.tab.context.addInitScript(() => {
      const top = window as unknown as { printed: number }
      top.printed = 0
      new MutationObserver((changes) => {
        for (const node of changes.flatMap((change) => Array.from(change.addedNodes))) {
          const view = node instanceof HTMLIFrameElement ? node.contentWindow : null
          if (!view) continue
          const print = view.print.bind(view)
          view.print = () => {
            print()
            top.printed += 1
          }
        }
      }).observe(document, { childList: true, subtree: true })
    })
    const page = await openPos({ printMethod: 'browser' })
    await scan('RC-01')
    await page.keyboard.press('F9')
    const receipt = page.getByTestId('receipt')
    await receipt.waitFor()
    await page.waitForFunction(() => (window as unknown as { printed: number }).printed === 1)

    await page.keyboard.press('Escape')
    await receipt.waitFor({ state: 'detached', timeout: 5000 })
    await scan('8992002')
    expect((await cartRows()).map((r) => r[0])).toEqual(['8992002 Teh Botol'])
    expect(pos.orderRequests).toHaveLength(1)
    expect(pos.printJobs).toEqual([])
  })
})

describe('settings', () => {
  it.each([
    ['no refresh_interval_sec: every 30 seconds', undefined, 30_000, 1],
    ['refresh_interval_sec 0: never', 0, 120_000, 0],
  ])('refreshes the shift on a timer: %s', async (_, interval, wait, ticks) => {
    if (interval === undefined) delete pos.settings!.refresh_interval_sec
    else pos.settings!.refresh_interval_sec = interval
    await h.tab.page.clock.install()
    await openPos()
    const reads = () => h.cloud.callsTo('/sessions/current').length
    const before = reads()
    await h.tab.page.clock.runFor(wait - 1000)
    expect(reads()).toBe(before)
    await h.tab.page.clock.runFor(1000)
    await expect.poll(reads).toBe(before + ticks)
    if (ticks) await expect.poll(() => h.cloud.callsTo('/orders/stats').length).toBeGreaterThan(1)
  })

  it('says in a red line when they cannot be read, taxes 10 %, and reads them again on the next refresh', async () => {
    const saved = pos.settings
    pos.settings = null
    const page = await openPos()
    await page.getByText('Pengaturan toko gagal dimuat; pajak dihitung 10% (bawaan).').waitFor()
    await scan('RC-01')
    expect(await summary()).toEqual(['Subtotal Rp 25.000', 'Pajak (Exc 10%) +Rp 2.500', 'TOTAL AKHIR Rp 27.500'])

    pos.settings = { ...saved, tax_rate: 0 }
    await page.keyboard.press('Control+l') // refreshes before it shows the close dialog
    await page.getByRole('dialog').getByText('Tutup Sesi Kasir').waitFor()
    await page.getByRole('button', { name: 'Batal' }).click()
    expect(await page.getByText('Pengaturan toko gagal dimuat').count()).toBe(0)
    expect(await summary()).toEqual(['Subtotal Rp 25.000', 'TOTAL AKHIR Rp 25.000'])
    expect(await h.storage()).toMatchObject({ bridge_token: 'jembatan-rahasia', bridge_port: '12348' })
  })
})
