# The game's assets, made from the sources under assets/ into $(BUILD)/run (the folder the game
# runs in). Each area rebuilds only when its own sources change; an archive is repacked only when
# what goes into it changed.
#
#   assets/<area>/build.py --out STAGE   pictures, models, sounds, videos (Debian's python3)
#   questiondb build assets/questions/*.tsv   the question database "DataFile"
#   dpkpack create --game-password --encrypt-headers   data1.dpk .. data4.dpk

PY         := /usr/bin/python3
STAGE      := $(BUILD)/assets-stage
RUNDIR     := $(BUILD)/run
AREAS      := $(notdir $(patsubst %/build.py,%,$(wildcard assets/*/build.py)))
AREA_STAMPS := $(foreach a,$(AREAS),$(STAGE)/.stamp-$(a))
QUESTIONS  := $(sort $(wildcard assets/questions/*.tsv))
DPKPACK    := $(BUILD)/bin/dpkpack
QUESTIONDB := $(BUILD)/bin/questiondb

.PHONY: assets
# The packer and the question tool come from the build (run first; their dates then count).
$(DPKPACK) $(QUESTIONDB): | build ;

assets: $(RUNDIR)/data1.dpk $(RUNDIR)/data2.dpk $(RUNDIR)/data3.dpk $(RUNDIR)/data4.dpk $(RUNDIR)/.disk-stamp

# One area: rerun its generator when anything in its folder changes (the generators need the
# packages: deps first).
.SECONDEXPANSION:
$(STAGE)/.stamp-%: $$(shell find assets/$$* -type f 2>/dev/null) | deps
	@mkdir -p $(STAGE)
	@echo "assets: $*"
	@$(PY) assets/$*/build.py --out $(STAGE)
	@touch $@

$(STAGE)/data1/DataFile: $(QUESTIONS) $(QUESTIONDB)
	@mkdir -p $(dir $@)
	@echo "assets: questions ($(words $(QUESTIONS)) files)"
	@$(QUESTIONDB) build $(QUESTIONS) -o $@ --seed 1

# An archive holds every file of its stage folder; repacked when any area or the packer changed.
$(RUNDIR)/data1.dpk: $(STAGE)/data1/DataFile $(DPKPACK)
	@mkdir -p $(RUNDIR)
	@cd $(STAGE)/data1 && $(abspath $(DPKPACK)) create --game-password --encrypt-headers $(abspath $@).tmp DataFile >/dev/null
	@mv $@.tmp $@
	@echo "assets: $@"

$(RUNDIR)/data%.dpk: $(AREA_STAMPS) $(DPKPACK)
	@mkdir -p $(RUNDIR) $(STAGE)/data$*
	@cd $(STAGE)/data$* && find . -type f -printf '%P\n' | LC_ALL=C sort > ../members-$*.txt
	@if [ -s $(STAGE)/members-$*.txt ]; then \
	  cd $(STAGE)/data$* && tr '\n' '\0' < ../members-$*.txt | \
	    xargs -0 $(abspath $(DPKPACK)) create --game-password --encrypt-headers $(abspath $@).tmp >/dev/null && \
	  mv $(abspath $@).tmp $(abspath $@) && echo "assets: $@ ($$(wc -l < ../members-$*.txt) members)"; \
	else echo "assets: nothing for $@ yet"; fi

$(RUNDIR)/.disk-stamp: $(AREA_STAMPS)
	@mkdir -p $(RUNDIR)
	@if [ -d $(STAGE)/disk ]; then cp -r $(STAGE)/disk/. $(RUNDIR)/; fi
	@touch $@
