import { describe, expect, it } from 'vitest'
import {
  badgeColour,
  addDays,
  coversDays,
  criticalStock,
  csvExport,
  dateOf,
  dayQuery,
  displayTime,
  differenceCell,
  fastMoving,
  filterLists,
  ledgerSides,
  localToday,
  prepareLists,
  productMovement,
  profitAndLoss,
  slowMoving,
  stockQuantityCell,
  taxTotal,
  widerDays,
  type DayRange,
  type RawReportLists,
  type ReportFilter,
  type ReportOrder,
  type ReportProduct,
} from './reports'

const ALL: ReportFilter = { cashier: 0, from: '', to: '' }

function order(id: number, fields: Partial<ReportOrder> = {}): ReportOrder {
  return { id, user_id: 11, created_at: '2025-01-31T10:00:00+07:00', final_amount: 0, tax_amount: 0, items: [], ...fields }
}

const PRODUCTS: ReportProduct[] = [
  { id: 3, name: 'Teh', cost_price: '2000.00', shelf_stock: 7, warehouse_stock: 3 },
  { id: 1, name: 'Kopi', cost_price: 5000, shelf_stock: 7, warehouse_stock: 2 },
  { id: 2, name: 'Gula', cost_price: null, shelf_stock: 0, warehouse_stock: null },
]

describe('dates', () => {
  it.each([
    ['an RFC 3339 time with an offset', '2025-01-31T23:59:59+07:00', '2025-01-31'],
    ['a time with a space', '2025-02-01 00:00:01', '2025-02-01'],
    ['a bare date', '2025-02-01', '2025-02-01'],
    ['an absent time', undefined, ''],
  ])('the date of %s', (_, time, expected) => {
    expect(dateOf(time)).toBe(expected)
  })

  it("today is the local date: at 06:30 in UTC+7 it is already the 31st, though still the 30th in UTC", () => {
    const zone = process.env.TZ
    process.env.TZ = 'Asia/Jakarta'
    try {
      expect(localToday(new Date('2025-01-30T23:30:00Z'))).toBe('2025-01-31')
    } finally {
      if (zone === undefined) delete process.env.TZ
      else process.env.TZ = zone
    }
  })
})

describe('filterLists', () => {
  const lists = prepareLists({
    orders: [
      order(1, { created_at: '2025-01-31T23:59:59Z' }),
      order(2, { created_at: '2025-02-01 00:00:01' }),
      order(3, { created_at: '2025-01-30T08:00:00+07:00', user_id: 12 }),
      order(4, { created_at: undefined }),
    ],
    vaultLedger: [{ id: 1, created_by: 12, created_at: '2025-01-31T09:00:00+07:00' }],
    drawerLedger: [{ id: 1, user_id: 11, created_at: '2025-01-31T09:00:00+07:00' }],
    shifts: [{ id: 1, user_id: 12, start_time: '2025-01-31T07:00:00+07:00' }],
    stockMoves: [{ id: 1, created_at: '2025-01-31T09:00:00+07:00' }],
  } as RawReportLists)

  it.each<[string, ReportFilter, number[]]>([
    ['one day keeps only the text date of that day', { cashier: 0, from: '2025-01-31', to: '2025-01-31' }, [1]],
    ['no bounds keep everything, undated included', ALL, [1, 2, 3, 4]],
    ['an empty from date removes the lower bound', { cashier: 0, from: '', to: '2025-01-31' }, [1, 3, 4]],
    ['an empty to date removes the upper bound', { cashier: 0, from: '2025-01-31', to: '' }, [1, 2]],
    ['a cashier keeps only their orders', { cashier: 12, from: '', to: '' }, [3]],
  ])('orders: %s', (_, filter, ids) => {
    expect(filterLists(lists, filter).orders.map((o) => o.id)).toEqual(ids)
  })

  it.each<[string, keyof ReturnType<typeof filterLists>, number]>([
    ['the vault ledger by created_by', 'vaultLedger', 0],
    ['the drawer ledger by user_id', 'drawerLedger', 1],
    ['shifts by user_id', 'shifts', 0],
    ['stock movements have no cashier', 'stockMoves', 1],
  ])('cashier 11 filters %s', (_, list, count) => {
    expect(filterLists(lists, { cashier: 11, from: '2025-01-31', to: '2025-01-31' })[list]).toHaveLength(count)
  })
})

describe('days the dated lists are loaded for', () => {
  const days = (from: string, to: string): DayRange => ({ from, to })

  it.each<[string, DayRange, string]>([
    ['both ends', days('2025-01-01', '2025-01-31'), '?from=2025-01-01&to=2025-01-31'],
    ['an open start', days('', '2025-01-31'), '?to=2025-01-31'],
    ['an open end', days('2025-01-01', ''), '?from=2025-01-01'],
    ['every day', days('', ''), ''],
  ])('the query of %s', (_, range, query) => {
    expect(dayQuery(range)).toBe(query)
  })

  it.each<[string, DayRange, DayRange, boolean]>([
    ['the same days', days('2025-01-31', '2025-01-31'), days('2025-01-31', '2025-01-31'), true],
    ['days inside', days('2025-01-01', '2025-01-31'), days('2025-01-10', '2025-01-20'), true],
    ['an earlier start', days('2025-01-10', '2025-01-31'), days('2025-01-09', '2025-01-31'), false],
    ['a later end', days('2025-01-01', '2025-01-30'), days('2025-01-01', '2025-01-31'), false],
    ['an open start wanted, a start held', days('2025-01-01', '2025-01-31'), days('', '2025-01-31'), false],
    ['an open end wanted, an end held', days('2025-01-01', '2025-01-31'), days('2025-01-01', ''), false],
    ['any days when every day is held', days('', ''), days('', '2025-01-31'), true],
    ['a later start under an open start', days('', '2025-01-31'), days('2024-12-01', '2025-01-15'), true],
    ['days that hold nothing (start after end)', days('2025-01-31', '2025-01-31'), days('2025-03-01', '2025-02-01'), true],
  ])('held days cover %s: %s', (_, held, wanted, covered) => {
    expect(coversDays(held, wanted)).toBe(covered)
  })

  it.each([
    ['2025-03-01', -1, '2025-02-28'],
    ['2024-03-01', -1, '2024-02-29'],
    ['2025-01-31', -30, '2025-01-01'],
    ['2025-01-15', -30, '2024-12-16'],
    ['2024-12-31', 1, '2025-01-01'],
  ])('%s moved by %i days is %s', (date, count, moved) => {
    expect(addDays(date, count)).toBe(moved)
  })

  it('holds the month before the days asked, up to the same end, unless they start open', () => {
    expect(widerDays(days('2025-01-31', '2025-01-31'))).toEqual(days('2025-01-01', '2025-01-31'))
    expect(widerDays(days('2025-01-31', ''))).toEqual(days('2025-01-01', ''))
    expect(widerDays(days('', '2025-01-31'))).toBeNull()
  })
})

describe('prepareLists', () => {
  it('gives empty lists for missing answers and the names the screen shows', () => {
    const lists = prepareLists({
      vault: null,
      vaultLedger: [{ id: 1, username: 'own', user: { username: 'nested' } }, { id: 2, user: { username: 'nested' } }],
      orders: [{ id: 1, username: 'ignored', user: { username: 'kasir1' } }],
      stockMoves: [{ id: 1, product: { name: 'Kopi' }, user: { username: 'admin1' } }],
      products: 'nonsense',
    } as unknown as RawReportLists)
    expect(lists.vault).toEqual({})
    expect(lists.products).toEqual([])
    expect(lists.shifts).toEqual([])
    expect(lists.vaultLedger.map((e) => e.username)).toEqual(['own', 'nested'])
    expect(lists.orders[0]!.username).toBe('kasir1')
    expect(lists.stockMoves[0]).toMatchObject({ product_name: 'Kopi', username: 'admin1' })
  })
})

describe('money figures', () => {
  const orders = [
    order(1, {
      final_amount: '11000.00',
      tax_amount: '1000.00',
      items: [
        { product_id: 1, quantity: 2, total: 10000 },
        { product_id: 99, quantity: 5, total: 500 },
      ],
    }),
    order(2, { final_amount: 3000, tax_amount: undefined, items: null }),
  ]

  it('the tax total counts a missing tax as 0', () => {
    expect(taxTotal(orders)).toBe(1000)
  })

  it('profit and loss: revenue without tax, cost at today\'s cost price, a deleted product costs 0', () => {
    const pl = profitAndLoss(orders, PRODUCTS)
    expect(pl.rows).toEqual([
      { id: 1, created_at: orders[0]!.created_at, revenue: 10000, cost: 10000, profit: 0 },
      { id: 2, created_at: orders[1]!.created_at, revenue: 3000, cost: 0, profit: 3000 },
    ])
    expect([pl.revenue, pl.cost, pl.profit]).toEqual([13000, 10000, 3000])
  })
})

describe('product movement', () => {
  const orders = [
    order(1, { items: [{ product_id: 3, quantity: 2, total: 4000 }, { product_id: 99, quantity: 50, total: 1 }] }),
    order(2, { items: [{ product_id: 1, quantity: '2', total: '9000.00' }] }),
  ]
  const rows = productMovement(orders, PRODUCTS)

  it('starts every listed product at 0 in ascending id and ignores deleted products', () => {
    expect(rows.map((r) => [r.id, r.sold, r.value])).toEqual([
      [1, 2, 9000],
      [2, 0, 0],
      [3, 2, 4000],
    ])
  })

  it.each([
    ['fast moving leaves out unsold products and ranks ties by ascending id', fastMoving, [1, 3]],
    ['slow moving keeps unsold products first and ranks ties by ascending id', slowMoving, [2, 1, 3]],
  ])('%s', (_, rank, ids) => {
    expect(rank(rows).map((r) => r.id)).toEqual(ids)
  })
})

describe('criticalStock', () => {
  it('is below 10 units in total: 7 + 3 is safe, 7 + 2 and nothing are critical, in the order loaded', () => {
    expect(criticalStock(PRODUCTS).map((p) => p.id)).toEqual([1, 2])
  })
})

describe('cells', () => {
  it.each([
    ['money in', 5000, { in: 5000, out: null }],
    ['money out shows its absolute value', '-2500.00', { in: null, out: 2500 }],
    ['nothing', 0, { in: null, out: null }],
  ])('ledger sides of %s', (_, amount, expected) => {
    expect(ledgerSides(amount)).toEqual(expected)
  })

  it.each([
    ['a surplus has a plus, not red', 2000, { sign: '+', amount: 2000, short: false }],
    ['zero shows "-" in green', 0, { sign: '-', amount: null, short: false }],
    ['absent shows "-" in green', null, { sign: '-', amount: null, short: false }],
    ['a shortfall is red without a plus', -5000, { sign: '', amount: -5000, short: true }],
  ])('difference: %s', (_, difference, expected) => {
    expect(differenceCell(difference)).toEqual(expected)
  })

  it.each([
    ['a sale leaves the shop', 'SALE', { text: '-3', out: true }],
    ['a purchase comes in', 'PURCHASE', { text: '+3', out: false }],
  ])('stock quantity: %s', (_, type, expected) => {
    expect(stockQuantityCell({ id: 1, type, quantity: 3 })).toEqual(expected)
  })

  it.each([
    ['ADD_CAPITAL', 'green'],
    ['SESSION_START', 'red'],
    ['ADJUSTMENT', 'amber'],
    ['CLOSED', 'grey'],
    ['SOMETHING_ELSE', 'plain'],
    [undefined, 'plain'],
  ])('badge of %s is %s', (code, colour) => {
    expect(badgeColour(code)).toBe(colour)
  })
})

describe('csvExport', () => {
  const orders = prepareLists({
    orders: [
      order(7, {
        created_at: '2025-01-31T10:00:00+07:00',
        user: { username: '=cmd' },
        payment_method: 'Cash',
        final_amount: '-500.00',
        tax_amount: '50.50',
        items: [{ product_id: 1, quantity: 1, total: 5000 }],
      }),
    ],
  } as RawReportLists).orders

  it.each([
    ['sales-list', '2025-01-31', 'laporan_sales-list_2025-01-31.csv', "ID,Waktu,Kasir,Metode,Total\n7,2025-01-31T10:00:00+07:00,'=cmd,Cash,-500.00\n"],
    ['tax-report', '', 'laporan_tax-report_.csv', "Invoice,Waktu,Kasir,Total,Pajak\n7,2025-01-31T10:00:00+07:00,'=cmd,-500.00,50.50\n"],
    ['profit-loss', '2025-01-31', 'laporan_profit-loss_2025-01-31.csv', 'Invoice,Waktu,Penjualan,HPP,Laba\n7,2025-01-31T10:00:00+07:00,-550.5,5000,-5550.5\n'],
  ] as const)('%s', (tab, from, fileName, content) => {
    expect(csvExport(tab, orders, PRODUCTS, from)).toEqual({ fileName, content })
  })
})

describe('displayTime', () => {
  it.each([
    ['a service time reads as toLocaleString does', '2025-01-31T10:05:09+07:00'],
    ['a time with a space', '2025-01-31 10:05:09'],
  ])('%s', (_, time) => {
    expect(displayTime(time)).toBe(new Date(time).toLocaleString('id-ID'))
  })

  it.each([
    ['nothing', undefined, ''],
    ['an unreadable text as it came', 'kemarin', 'kemarin'],
  ])('%s', (_, time, expected) => {
    expect(displayTime(time)).toBe(expected)
  })
})
