-- POST /api/orders for wrk: every request has its own Idempotency-Key, and
-- each wrk thread sells as its own share of the cashiers (a shift belongs to
-- one cashier), taking them in turn.
--
-- wrk -t T ... -s orders.lua URL -- INPUT T
-- INPUT: line 1 the key prefix (unique per run), line 2 the number N of
-- orders, then N order bodies (JSON, one a line), then one cashier token a
-- line. The orders are taken in turn.
-- done(): the one-line report.
dofile((debug.getinfo(1, "S").source:match("^@(.*/)") or "./") .. "report.lua")

local thread_count = 0

function setup(thread)
  thread:set("thread_index", thread_count)
  thread_count = thread_count + 1
end

local prefix, bodies, tokens, first, share
local counter = 0

function init(args)
  local input = assert(io.open(args[1]))
  prefix = input:read("*l")
  bodies = {}
  for _ = 1, tonumber(input:read("*l")) do bodies[#bodies + 1] = input:read("*l") end
  tokens = {}
  for line in input:lines() do
    if #line > 0 then tokens[#tokens + 1] = line end
  end
  input:close()
  share = math.max(1, math.floor(#tokens / tonumber(args[2])))
  first = (thread_index * share) % #tokens
end

function request()
  counter = counter + 1
  local token = tokens[first + (counter % share) + 1]
  return wrk.format("POST", "/api/orders", {
    ["Authorization"] = "Bearer " .. token,
    ["Content-Type"] = "application/json",
    ["Idempotency-Key"] = prefix .. "-" .. thread_index .. "-" .. counter,
  }, bodies[(counter + thread_index * 31) % #bodies + 1])
end
