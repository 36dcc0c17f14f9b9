// Answers of the fake cloud for the reports centre and the settings screen.
import type { BrowserContext } from 'playwright-core'
import { CLOUD_URL, type FakeCloud } from './fakeCloud'

export interface ReportData {
  vault: object
  vaultLedger: object[]
  drawerLedger: object[]
  shifts: object[]
  users: object[]
  orders: object[]
  stockMoves: object[]
  products: object[]
}

const REPORT_PATHS: [keyof ReportData, string][] = [
  ['vault', '/vault'],
  ['vaultLedger', '/vault/transactions'],
  ['drawerLedger', '/cashier-transactions'],
  ['shifts', '/sessions'],
  ['users', '/users'],
  ['orders', '/orders'],
  ['stockMoves', '/stock-mutations'],
  ['products', '/products'],
]

/**
 * Serves the eight lists from `data`, which the test may change between
 * loads; a deposit adds a ledger entry and raises the balance, as the service does.
 */
export function answerReports(cloud: FakeCloud, data: Partial<ReportData>): ReportData {
  const full: ReportData = {
    vault: { balance: 0 },
    vaultLedger: [],
    drawerLedger: [],
    shifts: [],
    users: [],
    orders: [],
    stockMoves: [],
    products: [],
    ...data,
  }
  for (const [key, path] of REPORT_PATHS) cloud.on('GET', path, () => [200, full[key]])
  cloud.on('POST', '/vault/deposit', ({ body, session }) => {
    const amount = Number(body?.amount)
    if (!(amount > 0)) return [422, { message: 'Nominal harus lebih dari 0' }]
    const balance = Number((full.vault as { balance?: number }).balance ?? 0) + amount
    full.vault = { balance }
    full.vaultLedger = [
      {
        id: full.vaultLedger.length + 1,
        type: 'ADD_CAPITAL',
        description: String(body?.description ?? ''),
        amount,
        balance_after: balance,
        created_by: session.account.id,
        user: { id: session.account.id, username: session.account.username },
        created_at: localTime(new Date()),
      },
      ...full.vaultLedger,
    ]
    return [201, full.vaultLedger[0]]
  })
  return full
}

const DATED: [Exclude<keyof ReportData, 'vault'>, string, string][] = [
  ['vaultLedger', '/vault/transactions', 'created_at'],
  ['drawerLedger', '/cashier-transactions', 'created_at'],
  ['shifts', '/sessions', 'start_time'],
  ['orders', '/orders', 'created_at'],
  ['stockMoves', '/stock-mutations', 'created_at'],
]

/**
 * As answerReports, but the dated lists keep only the records of the
 * store-local days of ?from=&to=, as the service does.
 */
export function answerReportsByDays(cloud: FakeCloud, data: Partial<ReportData>): ReportData {
  const full = answerReports(cloud, data)
  for (const [key, path, field] of DATED) {
    cloud.on('GET', path, ({ query }) => {
      const from = query.get('from') ?? ''
      const to = query.get('to') ?? ''
      const kept = full[key].filter((record) => {
        const day = String((record as Record<string, unknown>)[field] ?? '').slice(0, 10)
        return (!from || day >= from) && (!to || day <= to)
      })
      return [200, kept]
    })
  }
  return full
}

/** A time as the service writes it for a store in this machine's time zone (without the offset). */
function localTime(at: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())} ${pad(at.getHours())}:${pad(at.getMinutes())}:${pad(at.getSeconds())}`
}

/** Makes one list's GET fail with the service's message. */
export function failList(cloud: FakeCloud, path: string, status: number, message: string): void {
  cloud.on('GET', path, () => [status, { message }])
}

export interface FormPart {
  name: string
  filename?: string
  body: Buffer
}

/** Splits a multipart/form-data body into its parts. */
export function parseMultipart(contentType: string, body: Buffer): FormPart[] {
  const boundary = /boundary=(?:"([^"]+)"|([^;]+))/.exec(contentType)
  if (!boundary) throw new Error('no multipart boundary in ' + contentType)
  const delimiter = Buffer.from('--' + (boundary[1] ?? boundary[2]))
  const parts: FormPart[] = []
  let at = body.indexOf(delimiter)
  while (at >= 0) {
    const start = at + delimiter.length
    if (body.subarray(start, start + 2).toString() === '--') break
    const next = body.indexOf(delimiter, start)
    const chunk = body.subarray(start + 2, next - 2) // CRLF after the delimiter, before the next
    const split = chunk.indexOf('\r\n\r\n')
    const headers = chunk.subarray(0, split).toString('utf8')
    const disposition = /name="([^"]*)"(?:; filename="([^"]*)")?/.exec(headers)
    parts.push({ name: disposition?.[1] ?? '', filename: disposition?.[2], body: chunk.subarray(split + 4) })
    at = next
  }
  return parts
}

export interface SettingsSave {
  parts: FormPart[]
  /** The text parts by name. */
  fields: Record<string, string>
}

/**
 * Serves GET /settings from `record` and takes the multipart POST /settings
 * (which the fake's JSON reader cannot read). `refuse` answers a save with an
 * error instead; a successful save copies the text parts into the record.
 */
export async function answerSettings(
  cloud: FakeCloud,
  context: BrowserContext,
  record: Record<string, unknown>,
): Promise<{ saves: SettingsSave[]; refuse: [number, object] | null; record: Record<string, unknown> }> {
  const state = { saves: [] as SettingsSave[], refuse: null as [number, object] | null, record }
  cloud.on('GET', '/settings', () => [200, state.record])
  await context.route(`${CLOUD_URL}/settings`, async (route) => {
    const request = route.request()
    if (request.method() !== 'POST') return route.fallback()
    const parts = parseMultipart(request.headers()['content-type'] ?? '', request.postDataBuffer() ?? Buffer.alloc(0))
    const fields: Record<string, string> = {}
    for (const part of parts) if (part.filename === undefined) fields[part.name] = part.body.toString('utf8')
    state.saves.push({ parts, fields })
    const cors = { 'Access-Control-Allow-Origin': '*' }
    if (state.refuse) {
      const [status, answer] = state.refuse
      return route.fulfill({ status, headers: cors, contentType: 'application/json', body: JSON.stringify(answer) })
    }
    const saved: Record<string, unknown> = { ...state.record }
    for (const [name, value] of Object.entries(fields)) {
      const before = state.record[name]
      saved[name] =
        typeof before === 'boolean' ? value === '1' : typeof before === 'number' ? Number(value) : value
    }
    if (parts.some((part) => part.name === 'receipt_logo' && part.filename !== undefined)) {
      saved.receipt_logo = 'logos/1-new.png'
    }
    state.record = saved
    return route.fulfill({ status: 200, headers: cors, contentType: 'application/json', body: JSON.stringify(saved) })
  })
  return state
}

/** A stored settings record as the service answers it. */
export function storedSettings(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    store_name: 'Toko Utama',
    store_address: 'Jl. Merdeka 1',
    store_phone: '0812',
    tax_rate: 11,
    tax_type: 'exclusive',
    receipt_text: 'Terima Kasih',
    printer_name: 'POS58',
    refresh_interval_sec: 30,
    print_session_slip: true,
    cash_drawer_enabled: true,
    bridge_token: 'TokenLamaAbc1234',
    bridge_port: 12348,
    allowed_origins: '*',
    receipt_logo: 'logos/1-old.png',
    decimal_digits: 0,
    ...overrides,
  }
}
