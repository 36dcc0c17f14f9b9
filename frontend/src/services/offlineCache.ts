// The last good answers the till needs to open without the cloud service
// (product list, settings, open shift), kept in the browser's IndexedDB of
// the desktop window, one set per store and user. Values are kept as JSON
// text: the screens hand reactive records, which IndexedDB cannot clone.
import type { Snapshot } from '@/lib/offline'
import { StorageKey, readText } from '@/lib/storage'
import { isDesktopHost } from './host'

const DATABASE = 'dagamora-offline'
const TABLE = 'snapshots'

export type SnapshotKind = 'products' | 'settings' | 'shift'

let opening: Promise<IDBDatabase> | null = null

function openAt(version?: number): Promise<IDBDatabase> {
  return new Promise<IDBDatabase>((resolve, reject) => {
    const request = indexedDB.open(DATABASE, version)
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(TABLE)) request.result.createObjectStore(TABLE)
    }
    request.onsuccess = () => resolve(request.result)
    request.onerror = () => reject(request.error)
  })
}

function database(): Promise<IDBDatabase> {
  opening ??= openAt().then((db) => {
    if (db.objectStoreNames.contains(TABLE)) return db
    // Made by someone else without our table: the next version adds it.
    db.close()
    return openAt(db.version + 1)
  })
  // A failed open is tried again next time.
  opening.catch(() => (opening = null))
  return opening
}

async function run<T>(mode: IDBTransactionMode, work: (table: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const db = await database()
  return new Promise<T>((resolve, reject) => {
    const transaction = db.transaction(TABLE, mode)
    const request = work(transaction.objectStore(TABLE))
    transaction.oncomplete = () => resolve(request.result)
    transaction.onerror = () => reject(transaction.error)
    transaction.onabort = () => reject(transaction.error)
  })
}

/** Nothing kept and nothing found: a browser tab stays as it always was. */
const NOWHERE: Snapshot<never> = {
  get: async () => undefined,
  put: async () => {},
}

/**
 * The kept answer of one kind for the signed-in user of this store. Outside
 * the desktop window, or without IndexedDB, nothing is kept.
 */
export function snapshotOf<T>(kind: SnapshotKind, userId: number | undefined): Snapshot<T> {
  if (!isDesktopHost() || typeof indexedDB === 'undefined' || userId === undefined) return NOWHERE
  const key = `${readText(StorageKey.storeId) ?? ''}/${userId}/${kind}`
  return {
    async get() {
      const text = await run<unknown>('readonly', (table) => table.get(key))
      return typeof text === 'string' ? (JSON.parse(text) as T) : undefined
    },
    async put(value) {
      await run('readwrite', (table) => table.put(JSON.stringify(value), key))
    },
  }
}
