// CSV text as spreadsheets read it (RFC 4180), with line feeds and no
// byte-order mark. Text cells that a spreadsheet would run as a formula get a
// leading apostrophe; number columns are written raw so that they still sum.

export type CsvKind = 'text' | 'number'

export interface CsvColumn {
  header: string
  kind: CsvKind
}

const NEEDS_QUOTES = /[",\r\n]/
const FORMULA_START = /^[=+\-@\t\r]/
const PLAIN_DECIMAL = /^-?\d+(\.\d+)?$/

function quoted(text: string): string {
  return NEEDS_QUOTES.test(text) ? `"${text.replace(/"/g, '""')}"` : text
}

function guarded(text: string): string {
  return FORMULA_START.test(text) ? "'" + text : text
}

/**
 * One field. Absent values and non-finite numbers are empty. In a number
 * column a number, or a text that is a plain decimal ("-500.00"), is written
 * as it is; anything else there is treated as text, so the guard still holds.
 */
export function csvField(value: unknown, kind: CsvKind): string {
  if (value === null || value === undefined) return ''
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : ''
  const text = String(value)
  if (kind === 'number' && PLAIN_DECIMAL.test(text)) return text
  return quoted(guarded(text))
}

/** The whole file: the header line, then one line per row, each ended by a line feed. */
export function csvDocument(columns: readonly CsvColumn[], rows: readonly (readonly unknown[])[]): string {
  const lines = [columns.map((column) => csvField(column.header, 'text'))]
  for (const row of rows) lines.push(columns.map((column, i) => csvField(row[i], column.kind)))
  return lines.map((fields) => fields.join(',') + '\n').join('')
}
