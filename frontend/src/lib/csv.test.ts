import { describe, expect, it } from 'vitest'
import { csvDocument, csvField, type CsvKind } from './csv'

describe('csvField', () => {
  it.each<[string, unknown, CsvKind, string]>([
    ['a plain text', 'Budi', 'text', 'Budi'],
    ['a comma is quoted', 'Kopi, Gula', 'text', '"Kopi, Gula"'],
    ['quotes are doubled inside quotes', 'Kopi "Super"', 'text', '"Kopi ""Super"""'],
    ['a line feed is quoted', 'a\nb', 'text', '"a\nb"'],
    ['an equals sign starts a formula', '=SUM(A1)', 'text', "'=SUM(A1)"],
    ['a plus sign', '+62812', 'text', "'+62812"],
    ['a minus sign in a text column', '-500', 'text', "'-500"],
    ['an at sign', '@kasir', 'text', "'@kasir"],
    ['a leading tab', '\tx', 'text', "'\tx"],
    ['a leading carriage return is guarded and quoted', '\rx', 'text', `"'\rx"`],
    ['a guarded formula with a comma is quoted too', '=1,2', 'text', `"'=1,2"`],
    ['a negative number stays a number', -500, 'number', '-500'],
    ['a negative decimal text in a number column stays raw', '-500.00', 'number', '-500.00'],
    ['a decimal text in a number column', '150000.50', 'number', '150000.50'],
    ['a formula in a number column is still guarded', '=1+1', 'number', "'=1+1"],
    ['an absent value is empty', undefined, 'text', ''],
    ['null is empty', null, 'number', ''],
    ['NaN is empty', NaN, 'number', ''],
    ['an RFC 3339 time', '2025-01-31T23:59:59+07:00', 'text', '2025-01-31T23:59:59+07:00'],
  ])('%s', (_, value, kind, expected) => {
    expect(csvField(value, kind)).toBe(expected)
  })
})

describe('csvDocument', () => {
  it('writes the header, then one line per row, every line ended by a line feed, without a BOM', () => {
    const text = csvDocument(
      [
        { header: 'ID', kind: 'number' },
        { header: 'Kasir', kind: 'text' },
      ],
      [
        [1, 'Budi, S'],
        [2, undefined],
      ],
    )
    expect(text).toBe('ID,Kasir\n1,"Budi, S"\n2,\n')
    expect(text.charCodeAt(0)).not.toBe(0xfeff)
  })

  it('writes only the header line for no rows', () => {
    expect(csvDocument([{ header: 'A', kind: 'text' }], [])).toBe('A\n')
  })
})
