// The only module that touches what the desktop window injects into the page:
// the namespace of bound methods (window.go.<module>.<Class>.<Method>) and the
// shell's runtime object (window.runtime).

type BoundMethod = (...args: unknown[]) => Promise<unknown>
type BoundNamespace = Record<string, Record<string, Record<string, BoundMethod> | undefined> | undefined>

interface HostRuntime {
  EventsOn(name: string, callback: (...data: unknown[]) => void): void
  EventsOff(name: string): void
}

declare global {
  interface Window {
    go?: BoundNamespace
    runtime?: HostRuntime
  }
}

/** True inside the desktop window, where the host injects its two globals. */
export function isDesktopHost(): boolean {
  return typeof window !== 'undefined' && (window.go != null || window.runtime != null)
}

// The host's bound API, in its own argument order. "Startup" is bound too, but
// it replaces the shell context the host needs for dialogs and events, so the
// page gets no way to call it.
const API_METHODS = [
  'Login', 'GetUsers', 'CreateUser', 'UpdateUser', 'DeleteUser', 'ChangePassword',
  'GetProducts', 'CreateProduct', 'UpdateProduct', 'UpdateProductStock', 'DeleteProduct',
  'GetCategories', 'GetStockMutations', 'RecordStockMutation', 'BulkImportProducts',
  'ImportExcel', 'PerformBackup', 'CreateOrder', 'GetDailySales', 'GetDailyCashSales',
  'GetDailyPaymentCounts', 'GetMonthlySales', 'GetDetailedSales', 'PrintReceiptThermal',
  'PrintSessionOpenReceipt', 'PrintSessionCloseReceipt', 'ListPrinters', 'TestPrint',
  'KickDrawer', 'GetSettings', 'UpdateSettings', 'GetVault', 'GetVaultTransactions',
  'AddCapital', 'GetOpenSession', 'OpenSession', 'CloseSession', 'GetAllSessions',
  'GetSessionSales', 'GetCashierTransactions', 'GetCashierBalance',
  'SetCloudSession', 'QueueOutboxOrder', 'GetOutboxStatus', 'RetryOutboxOrder', 'DiscardOutboxOrder',
] as const

const APP_METHODS = ['Greet'] as const

export type ApiMethod = (typeof API_METHODS)[number]
export type AppMethod = (typeof APP_METHODS)[number]

export const NOT_IN_DESKTOP = 'Fitur ini hanya tersedia di aplikasi Dagamora Desktop.'

// The method is looked up at call time, not at import, so a wrapper works
// whenever the host has injected its namespace, however early it was imported.
function forward(module: string, cls: string, name: string): BoundMethod {
  return (...args) => {
    const method = typeof window === 'undefined' ? undefined : window.go?.[module]?.[cls]?.[name]
    if (typeof method !== 'function') return Promise.reject(new Error(NOT_IN_DESKTOP))
    return method(...args)
  }
}

function wrappers<const N extends readonly string[]>(module: string, cls: string, names: N) {
  return Object.fromEntries(names.map((name) => [name, forward(module, cls, name)])) as Record<N[number], BoundMethod>
}

/** Bound methods of the host's API object; failures reject with the host's plain text. */
export const API = wrappers('api', 'API', API_METHODS)

/** Bound methods of the host's App object. */
export const App = wrappers('main', 'App', APP_METHODS)
