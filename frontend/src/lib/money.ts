// The cashier's arithmetic: cart lines, the sale's totals, change and counted
// cash. Amounts are rupiah numbers at the edges and integers of hundredths of
// a rupiah inside, with the tax rate in hundredths of a percent, so that no
// total depends on how a binary fraction happens to round (11.7 % of an
// amount ending in ...50 is an exact half that floating point misses).

import { toNumber } from './format'

/** Hundredths of a rupiah. */
type Cents = number

const CENTS = 100
const RATE_SCALE = 100 // hundredths of a percent
const WHOLE_PERCENT = 100 * RATE_SCALE

/** Rounds numerator / denominator to the nearest integer, halves upwards. */
function divideHalfUp(numerator: bigint, denominator: bigint): bigint {
  if (denominator < 0n) return divideHalfUp(-numerator, -denominator)
  const twice = 2n * numerator + denominator
  const scale = 2n * denominator
  // BigInt division truncates towards zero; this is the floor.
  const quotient = twice / scale
  return twice % scale !== 0n && twice < 0n ? quotient - 1n : quotient
}

const DECIMAL = /^(-?)(\d+)(?:\.(\d+))?$/

/** An amount in rupiah (number or decimal text) as hundredths, rounded half up. */
export function toCents(value: unknown): Cents {
  const amount = toNumber(value)
  const text = String(amount)
  const parts = DECIMAL.exec(text)
  // Exponent forms (1e-7, 1e21) are far outside any till's amounts.
  if (!parts) return Math.round(amount * CENTS)
  const [, sign, whole, fraction = ''] = parts
  const digits = BigInt(whole + (fraction + '000').slice(0, 3))
  const cents = Number(divideHalfUp(sign ? -digits : digits, 10n))
  return cents === 0 ? 0 : cents
}

/** Hundredths back to rupiah. */
export function fromCents(cents: Cents): number {
  return cents / CENTS
}

/** A percentage as hundredths of a percent (11.7 → 1170). */
function rateOf(percent: number): number {
  return toCents(percent)
}

function roundToWholeRupiah(numerator: bigint, denominator: bigint): Cents {
  return Number(divideHalfUp(numerator, denominator * BigInt(CENTS))) * CENTS
}

export interface TaxRule {
  /** Percent; 0 means no tax. */
  rate: number
  /** Inclusive: the prices already hold the tax, which is only shown. */
  inclusive: boolean
}

/** The rate used while the store's settings cannot be read. */
export const FALLBACK_TAX: TaxRule = { rate: 10, inclusive: false }

/** The tax rule of a settings record; null (settings unavailable) gives 10 % exclusive. */
export function taxRuleOf(settings: { tax_rate?: unknown; tax_type?: unknown } | null): TaxRule {
  if (!settings) return FALLBACK_TAX
  const rate = toNumber(settings.tax_rate)
  return { rate: rate > 0 ? rate : 0, inclusive: settings.tax_type === 'inclusive' }
}

export interface LineAmounts {
  price: number
  quantity: number
  discount: number
}

/** The discount a line can carry: at least 0, at most the line's amount. */
export function lineDiscount(line: LineAmounts): number {
  const gross = toCents(line.price) * line.quantity
  const discount = toCents(line.discount)
  return fromCents(Math.min(Math.max(discount, 0), Math.max(gross, 0)))
}

/** price × quantity − discount, the discount capped as lineDiscount says. */
export function lineTotal(line: LineAmounts): number {
  return fromCents(toCents(line.price) * line.quantity - toCents(lineDiscount(line)))
}

export interface SaleTotals {
  /** Sum of price × quantity. */
  subtotal: number
  /** Sum of the lines' discounts. */
  lineDiscounts: number
  additionalDiscount: number
  /** Line discounts plus the additional discount: the order's discount. */
  discount: number
  /** Subtotal less both discounts; may be negative. */
  base: number
  /** Never negative: no tax on a base of 0 or less. */
  tax: number
  /** At least 0. */
  totalBeforeRounding: number
  /** Rounded to 100 rupiah. */
  finalTotal: number
  /** finalTotal − totalBeforeRounding. */
  rounding: number
}

/** The totals of a cart (lines whose discounts are already capped). */
export function saleTotals(lines: readonly LineAmounts[], additionalDiscount: number, tax: TaxRule): SaleTotals {
  let subtotal = 0
  let lineDiscounts = 0
  for (const line of lines) {
    subtotal += toCents(line.price) * line.quantity
    lineDiscounts += toCents(lineDiscount(line))
  }
  const extra = Math.max(toCents(additionalDiscount), 0)
  const base = subtotal - lineDiscounts - extra
  const rate = tax.rate > 0 ? rateOf(tax.rate) : 0
  let taxCents = 0
  if (base > 0 && rate > 0) {
    taxCents = tax.inclusive
      ? roundToWholeRupiah(BigInt(base) * BigInt(rate), BigInt(WHOLE_PERCENT + rate))
      : roundToWholeRupiah(BigInt(base) * BigInt(rate), BigInt(WHOLE_PERCENT))
  }
  const before = Math.max(0, tax.inclusive ? base : base + taxCents)
  const final = Number(divideHalfUp(BigInt(before), BigInt(100 * CENTS))) * 100 * CENTS
  return {
    subtotal: fromCents(subtotal),
    lineDiscounts: fromCents(lineDiscounts),
    additionalDiscount: fromCents(extra),
    discount: fromCents(lineDiscounts + extra),
    base: fromCents(base),
    tax: fromCents(taxCents),
    totalBeforeRounding: fromCents(before),
    finalTotal: fromCents(final),
    rounding: fromCents(final - before),
  }
}

/** Amount received less the amount due; negative when too little was given. */
export function changeDue(received: number, due: number): number {
  return fromCents(toCents(received) - toCents(due))
}

/** Notes and coins of the shift dialogs, in the order the dialogs list them. */
export const NOTE_VALUES = [100000, 50000, 20000, 10000, 5000, 2000, 1000] as const
export const COIN_VALUES = [1000, 500, 200, 100] as const

/** One counted row: a note or coin value and how many of it. */
export interface CountRow {
  value: number
  count: number
}

/** Sum of value × count over the rows. */
export function countedTotal(rows: readonly CountRow[]): number {
  let total = 0
  for (const row of rows) total += toCents(row.value) * row.count
  return fromCents(total)
}

/**
 * The denomination count text: one member per distinct value, as decimal
 * text, in the dialogs' order; rows of the same value are added together.
 */
export function denominationText(rows: readonly CountRow[]): string {
  const counts: Record<string, number> = {}
  for (const value of [...NOTE_VALUES, ...COIN_VALUES]) counts[String(value)] = 0
  for (const row of rows) counts[String(row.value)] = (counts[String(row.value)] ?? 0) + row.count
  return JSON.stringify(counts)
}

/**
 * A count typed into a whole-number field: the count, 0 for an empty field,
 * or null for a fraction, a negative number or anything else.
 */
export function parseWholeCount(text: string): number | null {
  const trimmed = text.trim()
  if (trimmed === '') return 0
  if (!/^\d+$/.test(trimmed)) return null
  const count = Number(trimmed)
  return Number.isSafeInteger(count) ? count : null
}

const RUPIAH_ANSWER = /^\s*(?:rp\.?\s*)?([+-]?)\s*(\d{1,3}(?:\.\d{3})+(?!\d)|\d+)/i

/**
 * A typed rupiah amount read as a whole number: "10.000" and "Rp 10.000" are
 * ten thousand (dots group thousands); otherwise the sign and digits at the
 * start count and reading stops at the first other character ("10,5" is 10).
 * Null when the answer does not begin with a number.
 */
export function parseRupiahAnswer(text: string): number | null {
  const parts = RUPIAH_ANSWER.exec(text)
  if (!parts) return null
  const amount = Number(parts[2]!.replace(/\./g, ''))
  if (!Number.isSafeInteger(amount)) return null
  return parts[1] === '-' && amount !== 0 ? -amount : amount
}

/** Every note row, then every coin row, each counted 0. */
export function emptyCount(): CountRow[] {
  return [...NOTE_VALUES, ...COIN_VALUES].map((value) => ({ value, count: 0 }))
}
