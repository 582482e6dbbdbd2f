"""Clicking the delay field's arrow buttons changes the pace of the dance: from a typed 1000 ms, 50
clicks down give 500 ms, then 25 clicks up give 750 ms."""


def test_arrow_clicks_change_the_pace(desk):
    program = desk.start_program()

    def measure(name, delay):
        """The figure changes about DELAY ms apart, and no picture stays much shorter."""
        seen = program.check_pace(name, delay)
        program.shot(name)
        assert seen.shortest >= delay - 2 * seen.gap - 20, \
            f"{name}: one picture stayed only {seen.shortest} ms at a delay of {delay} ms"
        return seen.median

    program.type_delay(1000)
    slow = measure("typed-1000", 1000)
    program.click_arrow("down", 50)
    fast = measure("down-to-500", 500)
    assert fast * 10 <= slow * 7, \
        f"50 clicks on the down arrow did not speed the dance up ({slow:g} ms, then {fast:g} ms)"
    program.click_arrow("up", 25)
    middle = measure("up-to-750", 750)
    assert middle * 10 >= fast * 13, \
        f"25 clicks on the up arrow did not slow the dance down ({fast:g} ms, then {middle:g} ms)"
