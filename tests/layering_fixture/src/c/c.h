#pragma once
// Built by no target.
