// Everything the reports centre computes: filters, tax total, profit and
// loss, product movement rankings, critical stock and the CSV exports. The
// dated lists come from the cloud service for a range of days that holds the
// filter's (see coversDays), the others whole; amounts may be numbers or
// decimal texts and are read through toNumber.
import { toNumber } from './format'
import { csvDocument, type CsvColumn } from './csv'

type Amount = number | string | null | undefined

interface Named {
  username?: string
  user?: { username?: string } | null
}

export interface ReportOrderItem {
  product_id?: number
  product_name?: string
  price?: Amount
  quantity?: Amount
  total?: Amount
}

export interface ReportOrder extends Named {
  id: number
  user_id?: number
  created_at?: string
  payment_method?: string
  total_amount?: Amount
  discount?: Amount
  tax_amount?: Amount
  final_amount?: Amount
  items?: ReportOrderItem[] | null
  [key: string]: unknown
}

export interface LedgerEntry extends Named {
  id: number
  created_at?: string
  description?: string
  type?: string
  amount?: Amount
  balance_after?: Amount
  created_by?: number
  user_id?: number
}

export interface Shift extends Named {
  id: number
  status?: string
  user_id?: number
  start_time?: string
  end_time?: string | null
  start_amount?: Amount
  end_amount_physical?: Amount
  difference?: Amount
}

export interface StockMove extends Named {
  id: number
  created_at?: string
  type?: string
  from_location?: string
  to_location?: string
  quantity?: Amount
  reference?: string
  product_name?: string
  product?: { name?: string } | null
}

export interface ReportProduct {
  id: number
  name?: string
  barcode?: string
  cost_price?: Amount
  shelf_stock?: Amount
  warehouse_stock?: Amount
}

export interface ReportUser {
  id: number
  username: string
}

export interface ReportLists {
  vault: { balance?: Amount }
  vaultLedger: LedgerEntry[]
  drawerLedger: LedgerEntry[]
  shifts: Shift[]
  users: ReportUser[]
  orders: ReportOrder[]
  stockMoves: StockMove[]
  products: ReportProduct[]
}

/** The lists as the service answered them; any may be missing or empty. */
export type RawReportLists = { [K in keyof ReportLists]: unknown }

function listOf<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : []
}

function ownOrNestedName<T extends Named>(record: T): T {
  return { ...record, username: record.username || record.user?.username }
}

function nestedName<T extends Named>(record: T): T {
  return { ...record, username: record.user?.username }
}

/** The lists the date filter applies to: the service answers them for a range of days. */
export const DATED_LISTS = ['vaultLedger', 'drawerLedger', 'shifts', 'orders', 'stockMoves'] as const
export type DatedLists = Pick<ReportLists, (typeof DATED_LISTS)[number]>
export type RawDatedLists = { [K in keyof DatedLists]: unknown }

/** Empty answers become empty lists, and every record gets the username the screen shows. */
export function prepareDatedLists(raw: RawDatedLists): DatedLists {
  return {
    vaultLedger: listOf<LedgerEntry>(raw.vaultLedger).map(ownOrNestedName),
    drawerLedger: listOf<LedgerEntry>(raw.drawerLedger).map(ownOrNestedName),
    shifts: listOf<Shift>(raw.shifts).map(ownOrNestedName),
    orders: listOf<ReportOrder>(raw.orders).map(nestedName),
    stockMoves: listOf<StockMove>(raw.stockMoves).map((move) => ({
      ...nestedName(move),
      product_name: move.product?.name,
    })),
  }
}

export function prepareLists(raw: RawReportLists): ReportLists {
  const vault = raw.vault !== null && typeof raw.vault === 'object' && !Array.isArray(raw.vault) ? raw.vault : {}
  return {
    vault: vault as ReportLists['vault'],
    users: listOf<ReportUser>(raw.users),
    products: listOf<ReportProduct>(raw.products),
    ...prepareDatedLists(raw),
  }
}

export function emptyLists(): ReportLists {
  return prepareLists({} as RawReportLists)
}

// ---- Filters ----

export interface ReportFilter {
  /** 0 for every cashier, else a user id. */
  cashier: number
  /** yyyy-mm-dd or empty (no bound). */
  from: string
  to: string
}

/**
 * The store's own date of a time text. The service writes times with the
 * store's UTC offset, so the text before the first space or "T" is the
 * store's local date; it is compared as text, never converted.
 */
export function dateOf(time: string | null | undefined): string {
  if (!time) return ''
  const cut = time.search(/[ T]/)
  return cut < 0 ? time : time.slice(0, cut)
}

/** Today's date on this device's clock, yyyy-mm-dd. */
export function localToday(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`
}

export function inDateRange(time: string | null | undefined, { from, to }: ReportFilter): boolean {
  const date = dateOf(time)
  if (from && date < from) return false
  if (to && date > to) return false
  return true
}

function byCashier(cashierId: number | undefined, filter: ReportFilter): boolean {
  return filter.cashier === 0 || cashierId === filter.cashier
}

export interface FilteredLists {
  orders: ReportOrder[]
  vaultLedger: LedgerEntry[]
  drawerLedger: LedgerEntry[]
  shifts: Shift[]
  stockMoves: StockMove[]
}

/** The cashier applies on every tab it can, shown or not; stock movements have no cashier. */
export function filterLists(lists: ReportLists, filter: ReportFilter): FilteredLists {
  return {
    orders: lists.orders.filter((o) => byCashier(o.user_id, filter) && inDateRange(o.created_at, filter)),
    vaultLedger: lists.vaultLedger.filter((e) => byCashier(e.created_by, filter) && inDateRange(e.created_at, filter)),
    drawerLedger: lists.drawerLedger.filter((e) => byCashier(e.user_id, filter) && inDateRange(e.created_at, filter)),
    shifts: lists.shifts.filter((s) => byCashier(s.user_id, filter) && inDateRange(s.start_time, filter)),
    stockMoves: lists.stockMoves.filter((m) => inDateRange(m.created_at, filter)),
  }
}

// ---- Days the dated lists are loaded for ----

/** Store-local days, yyyy-mm-dd or empty for an open end, as the filter holds them. */
export interface DayRange {
  from: string
  to: string
}

/** The query of a dated list for `days`: the ends that are set, or none for every day. */
export function dayQuery({ from, to }: DayRange): string {
  const query = new URLSearchParams()
  if (from) query.set('from', from)
  if (to) query.set('to', to)
  const text = query.toString()
  return text ? '?' + text : ''
}

/** Whether lists loaded for the days `held` hold every record the filter of `wanted` can keep. */
export function coversDays(held: DayRange, wanted: DayRange): boolean {
  if (wanted.from && wanted.to && wanted.from > wanted.to) return true // keeps nothing
  const start = held.from === '' || (wanted.from !== '' && wanted.from >= held.from)
  const end = held.to === '' || (wanted.to !== '' && wanted.to <= held.to)
  return start && end
}

/** Days held before the filter's start after a full load, so that nearby date changes filter in the page. */
export const DAYS_HELD_BEFORE = 30

/** A yyyy-mm-dd date `count` days later (earlier when negative). */
export function addDays(date: string, count: number): string {
  const day = new Date(date + 'T00:00:00Z')
  day.setUTCDate(day.getUTCDate() + count)
  return day.toISOString().slice(0, 10)
}

/** The days worth holding around `days`: the month before them too; null when they start open already. */
export function widerDays(days: DayRange): DayRange | null {
  return days.from ? { from: addDays(days.from, -DAYS_HELD_BEFORE), to: days.to } : null
}

// ---- Figures ----

export function taxTotal(orders: readonly ReportOrder[]): number {
  return orders.reduce((sum, order) => sum + toNumber(order.tax_amount), 0)
}

export interface ProfitRow {
  id: number
  created_at?: string
  revenue: number
  cost: number
  profit: number
}

export interface ProfitAndLoss {
  rows: ProfitRow[]
  revenue: number
  cost: number
  profit: number
}

function itemsOf(order: ReportOrder): ReportOrderItem[] {
  return Array.isArray(order.items) ? order.items : []
}

/** Cost is today's cost price of each product; a product no longer listed costs 0. */
export function profitAndLoss(orders: readonly ReportOrder[], products: readonly ReportProduct[]): ProfitAndLoss {
  const costs = new Map(products.map((p) => [p.id, toNumber(p.cost_price)]))
  const rows = orders.map((order) => {
    const revenue = toNumber(order.final_amount) - toNumber(order.tax_amount)
    const cost = itemsOf(order).reduce(
      (sum, item) => sum + (costs.get(item.product_id ?? NaN) ?? 0) * toNumber(item.quantity),
      0,
    )
    return { id: order.id, created_at: order.created_at, revenue, cost, profit: revenue - cost }
  })
  const revenue = rows.reduce((sum, row) => sum + row.revenue, 0)
  const cost = rows.reduce((sum, row) => sum + row.cost, 0)
  return { rows, revenue, cost, profit: revenue - cost }
}

export interface MovementRow {
  id: number
  name: string
  sold: number
  value: number
  shelf: number
  warehouse: number
}

/** One row per listed product, in ascending id; lines of unlisted products count nowhere. */
export function productMovement(orders: readonly ReportOrder[], products: readonly ReportProduct[]): MovementRow[] {
  const rows = new Map<number, MovementRow>()
  for (const p of [...products].sort((a, b) => a.id - b.id)) {
    rows.set(p.id, {
      id: p.id,
      name: p.name ?? '',
      sold: 0,
      value: 0,
      shelf: toNumber(p.shelf_stock),
      warehouse: toNumber(p.warehouse_stock),
    })
  }
  for (const order of orders) {
    for (const item of itemsOf(order)) {
      const row = rows.get(item.product_id ?? NaN)
      if (!row) continue
      row.sold += toNumber(item.quantity)
      row.value += toNumber(item.total)
    }
  }
  return [...rows.values()]
}

// Array.prototype.sort is stable, so equal quantities keep ascending id.
export function fastMoving(rows: readonly MovementRow[]): MovementRow[] {
  return rows.filter((row) => row.sold > 0).sort((a, b) => b.sold - a.sold)
}

export function slowMoving(rows: readonly MovementRow[]): MovementRow[] {
  return [...rows].sort((a, b) => a.sold - b.sold)
}

export const CRITICAL_STOCK_BELOW = 10

export function totalStock(product: ReportProduct): number {
  return toNumber(product.shelf_stock) + toNumber(product.warehouse_stock)
}

/** Products with fewer than 10 units on shelf and in the warehouse together, whatever the filters. */
export function criticalStock(products: readonly ReportProduct[]): ReportProduct[] {
  return products.filter((p) => totalStock(p) < CRITICAL_STOCK_BELOW)
}

// ---- Cell texts that carry a rule ----

/** Money in and money out columns of a signed ledger amount; null shows "-". */
export function ledgerSides(amount: Amount): { in: number | null; out: number | null } {
  const value = toNumber(amount)
  return { in: value > 0 ? value : null, out: value < 0 ? Math.abs(value) : null }
}

/** A shift's difference: "+" before a surplus, "-" for none; red only for a shortfall. */
export function differenceCell(difference: Amount): { sign: '+' | '' | '-'; amount: number | null; short: boolean } {
  const value = toNumber(difference)
  if (value === 0) return { sign: '-', amount: null, short: false }
  return { sign: value > 0 ? '+' : '', amount: value, short: value < 0 }
}

/** Sales leave the shop; every other movement brings stock in. */
export function stockQuantityCell(move: StockMove): { text: string; out: boolean } {
  const out = move.type === 'SALE'
  return { text: (out ? '-' : '+') + String(toNumber(move.quantity)), out }
}

const BADGES: Record<string, string> = {
  ADD_CAPITAL: 'green',
  SESSION_START: 'red',
  SESSION_END: 'green',
  SALE: 'blue',
  PURCHASE: 'yellow',
  MUTATION: 'grey',
  ADJUSTMENT: 'amber',
  OPEN: 'green',
  CLOSED: 'grey',
}

/** Colour of a type or status badge; "plain" for codes without one. */
export function badgeColour(code: string | null | undefined): string {
  return (code && BADGES[code]) || 'plain'
}

// ---- CSV exports ----

export const EXPORTABLE_TABS = ['sales-list', 'tax-report', 'profit-loss'] as const
export type ExportableTab = (typeof EXPORTABLE_TABS)[number]

export function isExportable(tab: string): tab is ExportableTab {
  return (EXPORTABLE_TABS as readonly string[]).includes(tab)
}

const text = (header: string): CsvColumn => ({ header, kind: 'text' })
const number = (header: string): CsvColumn => ({ header, kind: 'number' })

const COLUMNS: Record<ExportableTab, CsvColumn[]> = {
  'sales-list': [number('ID'), text('Waktu'), text('Kasir'), text('Metode'), number('Total')],
  'tax-report': [number('Invoice'), text('Waktu'), text('Kasir'), number('Total'), number('Pajak')],
  'profit-loss': [number('Invoice'), text('Waktu'), number('Penjualan'), number('HPP'), number('Laba')],
}

export interface CsvExport {
  fileName: string
  content: string
}

/** The file of an exportable tab over the filtered orders; amounts and times as the service sent them. */
export function csvExport(tab: ExportableTab, orders: readonly ReportOrder[], products: readonly ReportProduct[], from: string): CsvExport {
  let rows: unknown[][]
  if (tab === 'sales-list') {
    rows = orders.map((o) => [o.id, o.created_at, o.username, o.payment_method, o.final_amount])
  } else if (tab === 'tax-report') {
    rows = orders.map((o) => [o.id, o.created_at, o.username, o.final_amount, o.tax_amount])
  } else {
    rows = profitAndLoss(orders, products).rows.map((r) => [r.id, r.created_at, r.revenue, r.cost, r.profit])
  }
  return { fileName: `laporan_${tab}_${from}.csv`, content: csvDocument(COLUMNS[tab], rows) }
}

/** A time in the Indonesian date-and-time form on this device's clock; an unreadable text as it came. */
export function displayTime(time: string | null | undefined): string {
  if (!time) return ''
  const instant = new Date(time)
  return Number.isNaN(instant.getTime()) ? time : timeFormat().format(instant)
}

// toLocaleString builds a formatter on every call, which shows on long lists.
let idTimeFormat: Intl.DateTimeFormat | undefined
function timeFormat(): Intl.DateTimeFormat {
  idTimeFormat ??= new Intl.DateTimeFormat('id-ID', {
    year: 'numeric',
    month: 'numeric',
    day: 'numeric',
    hour: 'numeric',
    minute: 'numeric',
    second: 'numeric',
  })
  return idTimeFormat
}
