# A chart laid on a bed by a tool nobody here wrote: Pillow pads the rendered
# machine-frame chart with a dark bed, turns it by a fraction of a degree and
# resamples it to 300 dpi. The command finds the sheet and answers as for the
# unmoved chart, within one step of every field.
import pytest

from conftest import command_json

Image = pytest.importorskip("PIL.Image")

FIELDS = ["main_scale", "sub_scale", "timing", "center"]


def fields(report):
    result = report["result"]
    return [result[name] for name in FIELDS] + result["angle"] + result["margin"]


@pytest.mark.parametrize("degrees", [0.35, -0.7])
def test_pillow_placed_chart_matches_the_machine_frame(scans, tmp_path, degrees):
    chart = Image.open(scans["engine"]).convert("L")
    bed = 236  # pixels of dark bed around the sheet at 600 dpi, 10 mm
    padded = Image.new("L", (chart.width + 2 * bed, chart.height + 2 * bed), 30)
    padded.paste(chart, (bed, bed))
    turned = padded.rotate(degrees, resample=Image.BICUBIC, expand=True, fillcolor=30)
    scan = turned.resize((turned.width // 2, turned.height // 2), resample=Image.LANCZOS)
    path = tmp_path / "pillow-300dpi.png"
    scan.save(path, dpi=(300, 300))

    unmoved = command_json("engine", str(scans["engine"]))
    placed = command_json("engine", str(path))
    assert placed["placement"]["frame"] == "sheet found"
    assert placed["placement"]["dpi"] == 300
    # Pillow turns counter-clockwise; the placement's angle counts clockwise.
    assert placed["placement"]["angle_mrad"] == pytest.approx(-degrees * 3.14159265 / 180 * 1000, abs=1.0)
    for got, want in zip(fields(placed), fields(unmoved)):
        assert abs(got - want) <= 1, (fields(placed), fields(unmoved))
