// The real cloud service for the browser tests: build/dagamora-cloud on a
// fresh SQLite file and a free loopback port. The page keeps calling the base
// URL baked into it; its requests are passed on to this service unchanged.
import { spawn, type ChildProcess } from 'node:child_process'
import { existsSync, mkdtempSync, rmSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { BrowserContext } from 'playwright-core'
import { CLOUD_URL } from './fakeCloud'

export const CLOUD_BINARY =
  process.env.DAGAMORA_CLOUD_BIN ?? join(import.meta.dirname, '..', '..', '..', 'build', 'dagamora-cloud')

export interface RealCloud {
  /** The service's own /api base URL. */
  api: string
  /** Calls the service directly (not through the page): [status, JSON body]. */
  call(method: string, path: string, body?: unknown, token?: string): Promise<[number, any]>
  /** Passes the page's cloud calls of `context` on to this service. */
  attach(context: BrowserContext): Promise<void>
  stop(): Promise<void>
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer()
    probe.once('error', reject)
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address() as { port: number }
      probe.close(() => resolve(port))
    })
  })
}

export async function startRealCloud(pageOrigin: string): Promise<RealCloud> {
  if (!existsSync(CLOUD_BINARY)) {
    throw new Error(`${CLOUD_BINARY} is missing: build it first (cmake --build build --target dagamora_cloud)`)
  }
  const folder = mkdtempSync(join(tmpdir(), 'dagamora-cloud-e2e-'))
  const port = await freePort()
  const child: ChildProcess = spawn(
    CLOUD_BINARY,
    [
      '--listen', `127.0.0.1:${port}`,
      '--database', `sqlite:${join(folder, 'cloud.db')}`,
      '--data-dir', folder,
      '--trusted-origin', pageOrigin,
    ],
    { stdio: ['ignore', 'ignore', 'pipe'] },
  )
  let log = ''
  child.stderr?.on('data', (chunk) => (log = (log + String(chunk)).slice(-4000)))
  const api = `http://127.0.0.1:${port}/api`

  async function call(method: string, path: string, body?: unknown, token?: string): Promise<[number, any]> {
    const headers: Record<string, string> = { 'Content-Type': 'application/json' }
    if (token) headers.Authorization = `Bearer ${token}`
    const response = await fetch(api + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) })
    const text = await response.text()
    return [response.status, text ? JSON.parse(text) : null]
  }

  for (let attempt = 0; ; attempt++) {
    try {
      if ((await fetch(`${api}/health`)).ok) break
    } catch {
      // not listening yet
    }
    if (attempt > 100 || child.exitCode !== null) {
      child.kill()
      throw new Error(`the cloud service did not start:\n${log}`)
    }
    await new Promise((r) => setTimeout(r, 100))
  }

  return {
    api,
    call,
    async attach(context) {
      await context.route(`${CLOUD_URL}/**`, (route) =>
        route.continue({ url: api + route.request().url().slice(CLOUD_URL.length) }),
      )
    },
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once('exit', r))
        child.kill('SIGTERM')
        await exited
      }
      rmSync(folder, { recursive: true, force: true })
    },
  }
}
