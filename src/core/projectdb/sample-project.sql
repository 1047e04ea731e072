-- The sample project of the selection controls: a small water works with two reservoirs, a
-- pumping station, a filter line and a chlorination plant. Built into sample-project.db at
-- build time and installed with the component; used when no project database is configured.
-- data_type holds automation type codes: 2 16-bit integer, 3 32-bit integer, 4 single,
-- 5 double, 8 string, 11 Boolean, 17 unsigned 8-bit, 18 unsigned 16-bit, 19 unsigned 32-bit.
-- A new database keeps the rollback journal, so that it reads from a read-only folder (a
-- write-ahead log would need its shared-memory file beside it).
BEGIN;

CREATE TABLE items(name TEXT PRIMARY KEY, data_type INTEGER NOT NULL, comment TEXT);
CREATE TABLE index_texts(name TEXT PRIMARY KEY, comment TEXT);
CREATE TABLE index_groups(name TEXT PRIMARY KEY, comment TEXT);
CREATE TABLE index_prefixes(name TEXT PRIMARY KEY, comment TEXT);

INSERT INTO items(name, data_type, comment) VALUES
    ('Tank1.Level', 5, 'Reservoir 1 level in m'),
    ('Tank1.Temperature', 4, 'Reservoir 1 water temperature in °C'),
    ('Tank1.HighAlarm', 11, 'Reservoir 1 level above 4.50 m'),
    ('Tank1.LowAlarm', 11, 'Reservoir 1 level below 0.80 m'),
    ('Tank1.InletValve.Position', 2, 'Inlet valve position in %'),
    ('Tank1.InletValve.State', 17, 'Inlet valve state index (closed, opening, open, closing, fault)'),
    ('Tank2.Level', 5, 'Reservoir 2 level in m'),
    ('Tank2.Temperature', 4, 'Reservoir 2 water temperature in °C'),
    ('Tank2.HighAlarm', 11, 'Reservoir 2 level above 4.50 m'),
    ('Tank2.LowAlarm', 11, 'Reservoir 2 level below 0.80 m'),
    ('Tank2.InletValve.Position', 2, 'Inlet valve position in %'),
    ('Tank2.InletValve.State', 17, 'Inlet valve state index'),
    ('Pump1.Running', 11, 'Raw water pump 1 running'),
    ('Pump1.Speed', 4, 'Raw water pump 1 speed in rpm'),
    ('Pump1.Current', 4, 'Raw water pump 1 motor current in A'),
    ('Pump1.OperatingHours', 19, 'Raw water pump 1 operating hours'),
    ('Pump1.Starts', 3, 'Raw water pump 1 starts since commissioning'),
    ('Pump1.Mode', 18, 'Operating mode index (off, manual, automatic)'),
    ('Pump2.Running', 11, 'Raw water pump 2 running'),
    ('Pump2.Speed', 4, 'Raw water pump 2 speed in rpm'),
    ('Pump2.Current', 4, 'Raw water pump 2 motor current in A'),
    ('Pump2.OperatingHours', 19, 'Raw water pump 2 operating hours'),
    ('Pump2.Starts', 3, 'Raw water pump 2 starts since commissioning'),
    ('Pump2.Mode', 18, 'Operating mode index (off, manual, automatic)'),
    ('Station.Pressure', 5, 'Discharge pressure in bar'),
    ('Station.Flow', 5, 'Total flow in m³/h'),
    ('Station.FlowTotal', 5, 'Flow counter in m³'),
    ('Station.PressureOffset', 2, 'Pressure sensor offset in mbar (signed)'),
    ('Filter1.DifferentialPressure', 4, 'Sand filter 1 differential pressure in mbar'),
    ('Filter1.BackwashActive', 11, 'Sand filter 1 backwash running'),
    ('Filter1.BackwashCount', 3, 'Sand filter 1 backwashes'),
    ('Filter1.Step', 2, 'Backwash sequence step'),
    ('Filter2.DifferentialPressure', 4, 'Sand filter 2 differential pressure in mbar'),
    ('Filter2.BackwashActive', 11, 'Sand filter 2 backwash running'),
    ('Filter2.BackwashCount', 3, 'Sand filter 2 backwashes'),
    ('Filter2.Step', 2, 'Backwash sequence step'),
    ('Chlorine.Dosage', 5, 'Chlorine dosage in mg/l'),
    ('Chlorine.Residual', 5, 'Free chlorine residual in mg/l'),
    ('Chlorine.PumpStroke', 18, 'Dosing pump stroke rate in strokes/min'),
    ('Chlorine.TankEmpty', 11, 'Chlorine tank empty'),
    ('Water.Turbidity', 4, 'Turbidity in NTU'),
    ('Water.pH', 4, 'pH value'),
    ('Plant.Name', 8, 'Plant name shown in the title bar'),
    ('Plant.Operator', 8, 'Operator on duty'),
    ('Plant.Shift', 2, 'Current shift (1 to 3)'),
    ('Plant.AlarmCount', 3, 'Unacknowledged alarms'),
    ('Plant.LastBatch', 8, 'Last batch number'),
    ('Plant.PowerFail', 11, 'Mains power failure');

INSERT INTO index_texts(name, comment) VALUES
    ('ValveState', 'closed / opening / open / closing / fault'),
    ('PumpMode', 'off / manual / automatic'),
    ('BackwashStep', 'idle / draining / air scour / rinse / refill'),
    ('ShiftName', 'early / late / night'),
    ('AlarmPriority', 'low / medium / high / urgent'),
    ('OnOff', 'off / on');

INSERT INTO index_groups(name, comment) VALUES
    ('Valves', 'State texts of all valves'),
    ('Pumps', 'State and mode texts of the pumps'),
    ('Filters', 'Backwash sequence texts'),
    ('Alarms', 'Alarm class texts'),
    ('Units', 'Engineering units');

INSERT INTO index_prefixes(name, comment) VALUES
    ('VLV', 'Valve texts'),
    ('PMP', 'Pump texts'),
    ('FLT', 'Filter texts'),
    ('ALM', 'Alarm texts');

COMMIT;
