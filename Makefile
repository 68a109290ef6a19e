# Entry points: `make run` plays, `make test` builds and passes the tests.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
RELEASE_BUILD ?= build-release
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 30

.PHONY: deps configure build build-release run headless test test-asan test-tsan bench fuzz assets clean

deps:
	./scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/hopvale

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The game and its engine as players get them (-O3, warnings still errors); tests and benches stay out.
build-release: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOPVALE_TESTS=OFF -DHOPVALE_BENCH=OFF
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

# intercept_tls_get_addr=0: GCC 12's sanitizer runtime takes a dynamic TLS block (the GL driver's)
# that happens to start 16 bytes into a page for an old glibc header and reads garbage through it,
# which crashes the leak checker's tracer at exit now and then; our own thread-locals are static TLS.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHOPVALE_SANITIZE=address -DHOPVALE_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:intercept_tls_get_addr=0 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHOPVALE_SANITIZE=thread -DHOPVALE_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target label_threaded
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L threaded

bench: build
	./$(BUILD)/bench/hopvale_bench

# Each fuzz target runs FUZZ_TIME seconds from its seeds in fuzz/corpus/, all of them even when one
# crashes (scripts/fuzz.sh prints a summary); what they learn stays in $(FUZZ_BUILD)/corpus/ and any
# crashing input is left in $(FUZZ_BUILD)/.
fuzz:
	./scripts/install-deps.sh --fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DHOPVALE_FUZZ=ON -DHOPVALE_TESTS=OFF -DHOPVALE_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target scene_fuzz store_fuzz protocol_fuzz replay_fuzz model_fuzz
	FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_TIME=$(FUZZ_TIME) ./scripts/fuzz.sh

# Creature models: each assets/<name>.py is a Blender script of ours that writes <name>.glb beside it.
# Only this needs Blender (apt-get install blender python3-numpy); the build and the tests use the .glb files.
CREATURE_SCRIPTS := $(filter-out assets/creature_kit.py,$(wildcard assets/*.py))
assets: $(CREATURE_SCRIPTS:.py=.glb)
# Variants built from another creature's script.
assets/king_rabbit.glb assets/queen_rabbit.glb: assets/rabbit.py
assets/queen_rabbit.glb: assets/king_rabbit.py
assets/doe.glb: assets/deer.py
assets/ant.glb: assets/soldier_ant.py

assets/%.glb: assets/%.py assets/creature_kit.py
	@command -v blender >/dev/null || { echo "make assets needs Blender: apt-get install blender python3-numpy"; exit 1; }
	blender -b --factory-startup -t 1 --python-exit-code 1 --python $< > $@.log 2>&1 || { cat $@.log; rm -f $@.log; exit 1; }
	@grep -v "^WARN (bpy.rna)\|INFO:\|Draco\|^Blender\|^Read prefs\|^$$" $@.log; rm -f $@.log

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD)
