# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
XVFB = xvfb-run -a -s "-screen 0 1920x1080x24"

.PHONY: setup build run test test-asan fuzz bench timeline vars content images shots scene-shot effects-shot ribbons-shot paths clean

setup:
	@bash tools/install_deps.sh

build: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Runs windowed on the bundled assets; without a display it opens one of its own under Xvfb.
run: build
	@cd assets && if [ -n "$$DISPLAY" ]; then ../$(BUILD)/demo -win; else $(XVFB) ../$(BUILD)/demo -win; fi

test: build
	@$(XVFB) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The leak checker's options (tests/lsan.supp among them) come with each test from CMakeLists.txt.
test-asan: setup
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDEMO_SANITIZE=ON -DDEMO_BENCH=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@$(XVFB) ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# Runs every fuzz target for FUZZ_SECONDS each, starting from its seeds in tests/fuzz/corpus/<target> (read,
# never written; tools/fuzz/make_seeds.py writes most of them); new inputs go to build-fuzz/corpus/<target>.
FUZZ_SECONDS ?= 30
fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMO_FUZZ=ON -DDEMO_TESTS=OFF -DDEMO_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@for f in build-fuzz/fuzz_*; do [ -x "$$f" ] || continue; n=$$(basename "$$f"); mkdir -p "build-fuzz/corpus/$$n"; \
	seeds=; [ -d "tests/fuzz/corpus/$$n" ] && seeds="tests/fuzz/corpus/$$n"; echo "fuzz: $$f"; \
	"$$f" "build-fuzz/corpus/$$n" $$seeds -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 || exit 1; done

# Rewrites the timeline and its sync tracks from tools/timeline/make_timeline.py.
timeline: build
	@python3 tools/timeline/make_timeline.py $(BUILD)/tracktool assets

# Rewrites the 3D content (scenes, their objects, the named meshes, the camera paths) from tools/content/.
content: build
	@python3 tools/content/make_content.py $(BUILD) assets

# Lists every variable the program registers, in its order, in assets/default.vars (the program run once on a
# scratch copy writes them at exit), then sets the demo's values from tools/vars/demo_values.txt.
vars: build
	@rm -rf $(BUILD)/vars-work && cp -r assets $(BUILD)/vars-work && mkdir -p $(BUILD)/vars-shot
	@: > $(BUILD)/vars-work/default.vars
	@cd $(BUILD)/vars-work && if [ -n "$$DISPLAY" ]; then "$(abspath $(BUILD))/shot" "$(abspath $(BUILD))/vars-shot" 0; \
	else $(XVFB) "$(abspath $(BUILD))/shot" "$(abspath $(BUILD))/vars-shot" 0; fi > vars.log
	@cp $(BUILD)/vars-work/default.vars assets/default.vars
	@python3 tools/vars/set_vars.py tools/vars/demo_values.txt assets/default.vars

# Redraws the overlay images and the skybox faces.
images:
	@python3 tools/gfxgen/make_images.py assets

# Saves the frames at music times TIMES (seconds) as $(BUILD)/shots/frame_<t>.png, rendered on a fresh
# scratch copy of assets/ (the program rewrites its tuning files where it runs).
TIMES ?= 5 35 65 95 125 155
shots: build
	@rm -rf $(BUILD)/shots-work && cp -r assets $(BUILD)/shots-work && mkdir -p $(BUILD)/shots
	@cd $(BUILD)/shots-work && if [ -n "$$DISPLAY" ]; then "$(abspath $(BUILD))/shot" "$(abspath $(BUILD))/shots" $(TIMES); \
	else $(XVFB) "$(abspath $(BUILD))/shot" "$(abspath $(BUILD))/shots" $(TIMES); fi > shot.log

# The test scene (a floor and a box under the default lights) through the scene player: $(BUILD)/scene_player.png.
scene-shot: build
	@$(XVFB) $(BUILD)/scene_shot $(BUILD)/scene_player.png > $(BUILD)/scene_shot.log

# The distort sphere (satellites, tubes) and the cables over the test scene's floor: $(BUILD)/effects.png.
effects-shot: build
	@$(XVFB) $(BUILD)/effects_shot $(BUILD)/effects.png > $(BUILD)/effects_shot.log

# Ribbons grown from a credit, a particle cloud and a mirror sphere with its live cube map: $(BUILD)/ribbons.png.
ribbons-shot: build
	@$(XVFB) $(BUILD)/ribbons_shot $(BUILD)/ribbons.png > $(BUILD)/ribbons_shot.log

# Rewrites the camera paths under assets/recorder_motions/ from their control points in tools/paths/.
paths: build
	@for f in tools/paths/*.txt; do $(BUILD)/campath "$$f" "assets/recorder_motions/$$(basename "$$f" .txt)" || exit 1; done

# The whole music through the frame tool: a frame every two seconds, each one a picture, with no GL, shader,
# uniform or missing-file line in the log (tools/check/music_pass.py; frames and logs in $(BUILD)/check-frames).
.PHONY: check-frames check-frames-asan
check-frames: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j 4 --target shot frame_stats
	@python3 tools/check/music_pass.py --build $(BUILD)

# The same for one moment of every segment with the sanitizer build: no sanitizer report either.
check-frames-asan: setup
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDEMO_SANITIZE=ON -DDEMO_BENCH=OFF >/dev/null
	@cmake --build build-asan -j 4 --target shot frame_stats
	@python3 tools/check/music_pass.py --asan --build build-asan

# The real program plays the whole music windowed on a scratch copy of assets/ under /tmp (about four minutes):
# its resident memory every ten seconds, the files it opens after start-up (traced by strace) and its tuning
# files written back at the close (tools/check/full_run.py). Runs under its own Xvfb; CHECK_DISPLAY=:N uses a
# running server.
.PHONY: check-run
CHECK_DISPLAY ?=
check-run: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j 4 --target demo
	@python3 tools/check/full_run.py --build $(BUILD) $(if $(CHECK_DISPLAY),--display $(CHECK_DISPLAY))

bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] || continue; $(XVFB) "$$b"; done

clean:
	rm -rf $(BUILD) build-asan build-fuzz

# Breaks every content file a whole run reads, one at a time (missing, empty, half its bytes, garbage), on fresh
# scratch copies under /tmp/fault_table, and runs the sanitizer build's frame tool on each; then the unbroken copy
# on a full disk (a small tmpfs: needs root). The table goes to $(BUILD)/fault_table.md; exit 1 when a case fails.
# FAULT_ARGS passes options on (e.g. FAULT_ARGS="--frames segments" or "--only lwobj/").
.PHONY: check-faults
check-faults: build
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDEMO_SANITIZE=ON -DDEMO_BENCH=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS) --target shot
	@$(XVFB) python3 tools/check/fault_table.py --build $(BUILD) --shot build-asan/shot $(FAULT_ARGS)

# The frame by pass family at one moment of every segment, with the start-up figure (tools/bench/bench_passes.cpp);
# PASS_ROUNDS interleaved rounds per segment.
.PHONY: bench-passes
PASS_ROUNDS ?= 3
bench-passes: build
	@$(XVFB) $(BUILD)/bench_passes $(PASS_ROUNDS)
