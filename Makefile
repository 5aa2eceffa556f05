# The project's commands. Each one installs what is missing first.
.PHONY: all setup build test run demo bench clean

all: build

setup:
	@bash scripts/setup

build:
	@bash scripts/build

test:
	@bash scripts/test

run:
	@bash scripts/run

demo:
	@bash scripts/demo

bench: build
	@cmake --build build --target benches -j"$$(nproc)"
	@bash scripts/bench
	@bash bench/monitor/paths.sh build
	@bash bench/monitor/a11y.sh build
	@build/bench/slip/bench_slip --benchmark_min_time=0.2
	@build/bench/sink/bench_sink
	@build/bench/serial/bench_serial --benchmark_min_time=0.2
	@build/bench/link/bench_link 300 60
	@build/bench/monitor/bench_handoff 300 | grep -v '^Found port'
	@build/bench/monitor/bench_memory --no-trend
	@build/bench/monitor/bench_memory
	@build/bench/stall/bench_stall 20
	@LD_PRELOAD=$(CURDIR)/build/tests/e2e/libe2e_slow_open.so build/bench/stall/bench_gaps 2>/dev/null | grep '^longest'
	@bash bench/stall/close.sh 20
	@build/bench/toolkit/bench_chart
	@bash bench/toolkit/idle.sh build
	@bash bench/monitor/follow.sh build
	@bash bench/monitor/sampling.sh build
	@build/bench/journal/bench_journal build/tarnlink-cli
	@bash bench/journal/trend.sh build

clean:
	rm -rf build build-*
