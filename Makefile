# make run   installs what is missing, builds everything, starts the cloud service and the window
# make test  installs, builds, and runs every test (C++, web, end-to-end)
BUILD_DIR ?= build
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps frontend host run test clean

all: host

deps:
	./scripts/install-deps.sh

frontend: deps
	cd frontend && npm run build

host: frontend
	cmake -S . -B $(BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR)

# The cloud service (with a demo store) starts first, then the window; both keep
# their data in the current folder, and the service stops when the window closes.
run: host
	BUILD_DIR=$(BUILD_DIR) ./scripts/run.sh

test: host
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 300
	cd frontend && npm test

clean:
	rm -rf $(BUILD_DIR) frontend/dist
