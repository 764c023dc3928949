"""Bar charts of a benchmark's figures, written as SVG by the run that prints its table.

A chart is a list of panels, one per group of the table, each with its own unit; every bar
is coloured by what it is (corvane, a peer, or a floor no implementation can beat) and
carries its figure, so the picture can be read without the table. matplotlib is a
benchmark-only dependency, imported only when a chart is written.
"""

from __future__ import annotations

import math
from dataclasses import dataclass

COLOURS = {"corvane": "#1b7f4c", "peer": "#4a6fa5", "floor": "#a0a0a0"}


@dataclass(frozen=True)
class Bar:
    label: str
    value: float
    kind: str  # a key of COLOURS
    low: float | None = None  # the spread of the repeats, when the run keeps it
    high: float | None = None


@dataclass(frozen=True)
class Panel:
    title: str
    unit: str  # the x axis: what a bar's length measures, and which way is better
    bars: list[Bar]
    log: bool = False  # for figures that span orders of magnitude


def kind(label: str) -> str:
    """The kind of a row named as the benchmark tables name them."""
    if label.startswith("corvane"):
        return "corvane"
    return "floor" if label.startswith("floor") else "peer"


def _figure_text(value: float) -> str:
    return f"{value:,.0f}" if value >= 100 else f"{value:,.3g}"


def write(path: str, title: str, machine: str, panels: list[Panel]) -> None:
    """Writes the panels, one under the other, to `path` (SVG, or any format matplotlib
    knows from the suffix), with the title above and the machine below."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.patches import Patch

    # The same figures make the same file: no date, fixed element ids, text kept as text.
    plt.rcParams.update({"svg.hashsalt": "corvane", "svg.fonttype": "none", "font.size": 9})
    heights = [max(len(panel.bars), 1) for panel in panels]
    figure, axes = plt.subplots(
        len(panels),
        1,
        figsize=(9, 1.3 + 0.28 * sum(heights) + 0.55 * len(panels)),
        gridspec_kw={"height_ratios": heights},
        squeeze=False,
    )
    for ax, panel in zip(axes[:, 0], panels):
        spread = all(bar.low is not None and bar.high is not None for bar in panel.bars)
        ends = [bar.high if spread and bar.high is not None else bar.value for bar in panel.bars]
        ax.barh(
            [bar.label for bar in panel.bars],
            [bar.value for bar in panel.bars],
            color=[COLOURS[bar.kind] for bar in panel.bars],
            xerr=[
                [bar.value - (bar.low or 0) for bar in panel.bars],
                [e - bar.value for e, bar in zip(ends, panel.bars)],
            ]
            if spread
            else None,
            error_kw={"elinewidth": 0.8, "ecolor": "#333333"},
        )
        ax.invert_yaxis()
        if panel.log:
            # Bars from a power of ten, so that their lengths compare as the axis reads.
            ax.set_xscale("log")
            ax.set_xlim(left=10 ** math.floor(math.log10(min(bar.value for bar in panel.bars))))
        top = max(ends)
        ax.set_xlim(right=top * (4 if panel.log else 1.18))
        for y, (end, bar) in enumerate(zip(ends, panel.bars)):
            at = end * 1.08 if panel.log else end + top * 0.01
            ax.text(at, y, _figure_text(bar.value), va="center", fontsize=8)
        ax.set_title(panel.title, loc="left", fontsize=10, fontweight="bold")
        ax.set_xlabel(panel.unit)
        ax.tick_params(axis="y", labelsize=8)
        ax.spines[["top", "right"]].set_visible(False)
    shown = {bar.kind for panel in panels for bar in panel.bars}
    figure.legend(
        handles=[Patch(color=COLOURS[k], label=k) for k in COLOURS if k in shown],
        loc="upper right",
        ncol=len(shown),
        frameon=False,
    )
    figure.suptitle(title, x=0.01, ha="left", fontsize=11)
    figure.text(0.01, 0.005, machine, fontsize=7, color="#555555", ha="left", va="bottom")
    figure.tight_layout(rect=(0, 0.025, 1, 0.97))
    figure.savefig(path, metadata={"Date": None} if path.endswith(".svg") else None)
    plt.close(figure)
